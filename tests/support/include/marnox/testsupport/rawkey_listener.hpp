#pragma once
// What every loopback raw-key TLS test server shares: the server credential and priority
// built from one key, a listening socket on 127.0.0.1 with an ephemeral port, one thread
// per accepted connection, the server side of the TLS handshake, and a stop that shuts the
// open connections down and joins every thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "marnox/testsupport/rawkey_tls_server.hpp"

namespace marnox::testsupport {

class RawKeyListener {
 public:
  // Runs on the connection's own thread. The listener owns `fd` and closes it after the
  // call returns.
  using Serve = std::function<void(int fd)>;

  // Listens on `host` (an IPv4 address text) and `port` (0: any free one).
  RawKeyListener(const RawKey& key, const std::string& priority, Serve serve, const std::string& host = "127.0.0.1",
                 std::uint16_t port = 0);
  ~RawKeyListener();
  RawKeyListener(const RawKeyListener&) = delete;
  RawKeyListener& operator=(const RawKeyListener&) = delete;

  // Stops accepting, shuts every open connection down and joins their threads. The serve
  // function is not called again afterwards.
  void stop();
  bool stopping() const { return stopping_.load(); }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }
  // On a connection's thread: its number in accept order, from 1.
  static int connection_number();

  // The server side of a raw-key TLS 1.3 handshake on `fd` (a gnutls_session_t), or null
  // when the handshake failed. `alpn`: the protocols accepted, none for WebSocket.
  void* handshake(int fd, const std::vector<std::string>& alpn = {}) const;

 private:
  void accept_loop();

  Serve serve_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  void* cred_ = nullptr;
  void* priority_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mu_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joined once done, so a long run's ended connections hold no thread (nor its stack).
  std::vector<Worker> workers_;
  std::vector<int> open_fds_;
};

}  // namespace marnox::testsupport
