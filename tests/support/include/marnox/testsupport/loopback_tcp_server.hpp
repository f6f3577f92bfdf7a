#pragma once
// A loopback TCP server for tests: each accepted connection runs the handler on its own
// thread with a blocking socket. Stopping shuts the open connections down and joins.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace marnox::testsupport {

class LoopbackTcpServer {
 public:
  using Handler = std::function<void(boost::asio::ip::tcp::socket&)>;
  // accept=false keeps connections waiting in the backlog: they connect but never get an answer.
  explicit LoopbackTcpServer(Handler handler, bool accept = true);
  ~LoopbackTcpServer();
  LoopbackTcpServer(const LoopbackTcpServer&) = delete;
  LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Handler handler_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<boost::asio::ip::tcp::socket*> open_;
  bool stopping_ = false;
};

}  // namespace marnox::testsupport
