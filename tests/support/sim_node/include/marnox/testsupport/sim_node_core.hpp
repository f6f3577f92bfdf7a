#pragma once
// The simulated node without its domains' classes, for a source that starts and drives a node
// but asks none of its domains (sim_node.hpp is the node with all of them).
//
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

#include "marnox/protocol/messages/fwd.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/testsupport/rawkey_tls_server.hpp"
#include "marnox/testsupport/sim_chaos.hpp"
#include "marnox/testsupport/sim_domain_list.hpp"
#include "marnox/testsupport/sim_files.hpp"

namespace marnox::testsupport {

class RawKeyListener;
#define MARNOX_SIM_DECLARE_(Class, domain) class Class;
MARNOX_SIM_DOMAINS(MARNOX_SIM_DECLARE_)
#undef MARNOX_SIM_DECLARE_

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
  None,    // success when the token is the node token or the cluster token
  Reject,  // success false with a message
  RejectNoMessage,
  Silence,
  Close,
  Redirect,  // a `redirect` message
  Garbage,   // a text frame that is not JSON
  KeepaliveAck,
};

// How the node misbehaves in a pairing that the client's proof got right.
enum class PairFault {
  None,                 // pair_result with a correct server_proof, then auth_result
  WrongServerProof,     // a server_proof over another secret, with credentials
  NoServerProof,        // credentials without any server_proof
  EmptyToken,           // a verified reply whose token is ""
  NoNodeId,             // a verified reply without node_id
  EmptyNodeId,          // a verified reply whose node_id is ""
  AuthRejected,         // auth_result success false without a message after pairing
  ErrorAfterProof,      // an `error` message instead of pair_result
  UnknownAfterProof,    // a message of a tag the client does not know instead of pair_result
  PairResultAfterAuth,  // a second pair_result where auth_result belongs
  SilenceAfterProof,    // no answer to pair_proof
};

// The node side of pairing. Disabled unless a secret is set.
struct SimPairing {
  protocol::PairingKind kind = protocol::PairingKind::Generated;
  // The generated code (in any typed form) or the custom password.
  std::optional<std::string> secret;
  std::uint32_t iterations = 600000;
  // Refuse pair_start at once with this failure (`locked` carries its until_ms).
  std::optional<protocol::PairFailure> refuse;
  // Sent instead of the challenge, as it is (for malformed challenges).
  std::optional<std::string> challenge_text;
  // Sent instead of any reply to pair_start, as it is.
  std::optional<std::string> start_reply_text;
  PairFault fault = PairFault::None;
  std::string node_id = "node-1";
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
  // Once a link is authenticated the node neither reads nor writes on it and keeps it open
  // until the node stops: a node that never answers, which sees neither the client's close
  // nor the end of its sending direction.
  bool deaf_after_auth = false;
  // What GET /identify reports; the key's identity when `identify_identity` is unset.
  std::string identify_version = "1.15.6";
  std::optional<std::string> identify_identity;
  bool identify_without_identity = false;
  // Serve no WebSocket over TLS (a node that speaks only plain HTTP on its port).
  bool plain_only = false;
  SimPairing pairing;
  // Also listen for tunnel connections: a relay line for this node's endpoint id, then
  // raw-key TLS with the tunnel ALPN, then one tunnel frame per message.
  bool tunnel = false;
  // The tunnel listener presents this key instead of the node's own (an impostor).
  std::optional<RawKey> tunnel_key;
  // The tunnel listener's TLS accepts no ALPN (a peer that does not speak the tunnel).
  bool tunnel_without_alpn = false;
  // Where the node's port listens (an IPv4 address, and 0 for any free port): discovery
  // tests put nodes at the addresses and ports a scan looks at.
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 0;
};

class SimNode {
 public:
  explicit SimNode(SimNodeOptions options = {});
  ~SimNode();
  SimNode(const SimNode&) = delete;
  SimNode& operator=(const SimNode&) = delete;

  std::uint16_t port() const { return port_; }
  // "{listen_host}:{port}" dials plain when the host is loopback; "127.1:{port}" is no
  // loopback host by the client's rule, so it dials TLS, yet reaches this node.
  std::string plain_address() const;
  std::string tls_address() const;
  const RawKey& key() const { return options_.key.value(); }
  // The tunnel listener: its port, its relay URL ("kolm-relay://127.0.0.1:{port}") and the
  // endpoint id it answers for (the node's identity).
  std::uint16_t tunnel_port() const { return tunnel_port_; }
  std::string relay_url() const;
  std::string identity() const;  // 64 lowercase hex digits

  // Sends to the most recently authenticated connection that is still live. Without one
  // they return false at once and nothing is kept for a link that comes later: a test that
  // needs a link waits for it (wait_for_link), and a push that races a cut says so.
  bool push(const protocol::ServerMessage& msg);
  bool push_text(std::string text);
  bool push_binary(std::string bytes);
  bool push_ping(std::string payload);
  bool push_raw(std::string bytes);  // bytes outside any frame
  bool close_link();                 // a close frame
  // TCP close without a close frame (nor a TLS close_notify), once what was queued is out;
  // the link takes no more pushes from then on.
  bool drop_link();
  // Waits until a link is authenticated and live.
  bool wait_for_link(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Pushed items the latest connection has not started writing yet (so a test can send as
  // fast as the link takes it without queueing without bound here).
  std::size_t queued_outbound();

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
  // The payload of every pong a client sent, in arrival order; waiting for one of them.
  std::vector<std::string> pongs_received();
  bool wait_for_pong(const std::string& payload, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int paired() const;              // successful pairings
  int pair_proofs() const;         // pair_proof messages received
  int tunnel_connections() const;  // tunnel sessions that passed TLS

  // Event-loop faults and measures.
  void set_answer_pings(bool answer);  // overrides options.answer_pings from now on
  // While stalled the node neither reads nor writes (its socket buffers fill up).
  void set_stalled(bool stalled);
  // Chaos on the WebSocket links (sim_chaos.hpp) that connect from now on; none: a node
  // that never misbehaves unasked. A connection keeps what it started with.
  void set_chaos(std::optional<ChaosOptions> chaos);
  // Every fault chaos injected, in the order of injection ("c3 frame 17 split 4"), and how many.
  std::vector<std::string> chaos_trace();
  std::size_t chaos_faults();
  // When each client ping arrived, and when the latest successful auth_result was sent.
  std::vector<std::chrono::steady_clock::time_point> ping_times();
  std::chrono::steady_clock::time_point authenticated_at();
  // One binary WebSocket frame of `payload` as bytes on the wire (for push_raw).
  static std::string binary_frame_bytes(std::string_view payload);

  // Each domain's side: what the node holds for it and how it answers its requests
  // (sim_domains.hpp, written from tests/support/sim_node/domains/<domain>.cmake).
#define MARNOX_SIM_ACCESSOR_(Class, domain) Class& domain();
  MARNOX_SIM_DOMAINS(MARNOX_SIM_ACCESSOR_)
#undef MARNOX_SIM_ACCESSOR_
  // Projects and files: the node's file system and each project's, and how it answers
  // the project, project-file and node-file requests (sim_files.hpp).
  SimFiles& files() { return files_; }
  // Appends output to a session and, while the session is subscribed, sends it to the
  // latest link as a binary output frame; false when that send found no live link.
  bool push_output(const protocol::Uuid& session, std::string bytes);

  struct Session;

 private:
  struct Domains;

  void serve(int fd, bool tunnel = false);
  // Runs `take` under the lock of the newest live session; false when there is none.
  bool to_latest(const std::function<void(Session&)>& take);
  bool enqueue(std::string frame);
  // One message for the latest session, framed as that session frames (WebSocket opcode).
  bool enqueue_msg(std::uint8_t opcode, std::string payload);

  SimNodeOptions options_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::weak_ptr<Session>> sessions_;
  std::vector<std::string> received_;
  std::vector<std::string> pongs_;
  std::atomic<int> tls_ok_{0};
  std::atomic<int> authenticated_{0};
  std::atomic<int> pings_{0};
  std::atomic<int> paired_{0};
  std::atomic<int> pair_proofs_{0};
  std::atomic<int> tunnel_ok_{0};
  std::uint16_t tunnel_port_ = 0;
  std::atomic<bool> answer_pings_{true};
  std::atomic<bool> stalled_{false};
  std::optional<ChaosOptions> chaos_;  // under mu_
  std::vector<std::string> chaos_trace_;
  std::vector<std::chrono::steady_clock::time_point> ping_times_;
  std::chrono::steady_clock::time_point authenticated_at_{};
  std::unique_ptr<Domains> domains_;
  SimFiles files_;
  std::unique_ptr<RawKeyListener> listener_;  // last: its threads use everything above
  std::unique_ptr<RawKeyListener> tunnel_listener_;
};

}  // namespace marnox::testsupport
