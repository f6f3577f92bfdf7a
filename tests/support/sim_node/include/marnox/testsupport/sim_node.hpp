#pragma once
// A simulated node for end-to-end tests: one loopback port that serves plain WebSocket and
// raw-public-key TLS (told apart by the first byte), GET /identify, the node side of the
// authentication handshake with identity proofs, and then whatever a test pushes. It
// records every text message the client sent, and can misbehave on demand.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/rawkey_tls_server.hpp"

namespace marnox::testsupport {

class RawKeyListener;

// How the node answers `prove_identity`.
enum class ProofFault {
  None,              // a correct node_proof (and cluster_proof when a cluster token is set)
  WrongProof,        // proofs that do not match
  ClusterProofOnly,  // a wrong node_proof and a correct cluster_proof
  ErrorReply,        // an `error` message instead of a proof
  UnsupportedReply,  // `unsupported_request` instead of a proof
  MissingProof,      // an identity_proof without node_proof (does not decode)
  Silence,           // no answer at all
  Close,             // drops the connection
};

// How the node answers `auth`.
enum class AuthFault {
  None,      // success when the token is the node token or the cluster token
  Reject,    // success false with a message
  RejectNoMessage,
  Silence,
  Close,
  Redirect,  // a `redirect` message
  Garbage,   // a text frame that is not JSON
  KeepaliveAck,
};

struct SimNodeOptions {
  std::optional<RawKey> key;  // generated when absent
  std::string node_token = "node-token";
  // Accepted in `auth` like the node token, used for cluster_proof and handed out in
  // auth_result when hand_out_cluster_token is set.
  std::optional<std::string> cluster_token;
  bool hand_out_cluster_token = true;
  std::optional<std::string> connection_id = std::string("conn-1");
  std::string daemon_version = "1.15.6";
  std::string platform = "linux-x64";
  std::string node_name = "sim";
  ProofFault proof_fault = ProofFault::None;
  AuthFault auth_fault = AuthFault::None;
  // Ping and binary frames sent before each handshake reply.
  bool noise_before_replies = false;
  bool answer_pings = true;
  // Held before the answer to `auth` is sent.
  std::chrono::milliseconds auth_delay{0};
  // What GET /identify reports; the key's identity when `identify_identity` is unset.
  std::string identify_version = "1.15.6";
  std::optional<std::string> identify_identity;
  bool identify_without_identity = false;
  // Serve no WebSocket over TLS (a node that speaks only plain HTTP on its port).
  bool plain_only = false;
};

class SimNode {
 public:
  explicit SimNode(SimNodeOptions options = {});
  ~SimNode();
  SimNode(const SimNode&) = delete;
  SimNode& operator=(const SimNode&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:{port}" dials plain; "127.1:{port}" is no loopback host by the client's
  // rule, so it dials TLS, yet reaches this node.
  std::string plain_address() const;
  std::string tls_address() const;
  const RawKey& key() const { return options_.key.value(); }
  std::string identity() const;  // 64 lowercase hex digits

  // Sends to the most recently authenticated connection (waits up to 5 s for one).
  void push(const protocol::ServerMessage& msg);
  void push_text(std::string text);
  void push_binary(std::string bytes);
  void push_ping(std::string payload);
  void push_raw(std::string bytes);  // bytes outside any frame
  void close_link();                 // a close frame
  void drop_link();                  // TCP close without a close frame

  // Every text message clients sent, in arrival order, over all connections.
  std::vector<std::string> received();
  // The "type" of each of them.
  std::vector<std::string> received_types();
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_for_type(const std::string& type, std::size_t count = 1,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int connections() const;     // accepted TCP connections
  int tls_handshakes() const;  // completed TLS handshakes
  int authenticated() const;   // successful auth results sent
  int pings_received() const;

  struct Session;

 private:
  void serve(int fd);
  std::shared_ptr<Session> latest();
  void enqueue(std::string frame);

  SimNodeOptions options_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::weak_ptr<Session>> sessions_;
  std::vector<std::string> received_;
  std::atomic<int> tls_ok_{0};
  std::atomic<int> authenticated_{0};
  std::atomic<int> pings_{0};
  std::unique_ptr<RawKeyListener> listener_;  // last: its threads use everything above
};

}  // namespace marnox::testsupport
