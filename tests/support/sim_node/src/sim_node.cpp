#include "marnox/testsupport/sim_node.hpp"

#include "marnox/testsupport/rawkey_listener.hpp"
#include "marnox/testsupport/sim_chaos.hpp"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/pairing.hpp"
#include "marnox/util/proofs.hpp"
#include "sim_arrival.hpp"
#include "sim_locked.hpp"

namespace marnox::testsupport {

namespace {

namespace json = boost::json;

// The node's side of a proof; a MAC that a test made fail gives a proof nobody can match.
std::string proof_text(Expected<std::string> tag) { return tag ? std::move(*tag) : std::string(); }

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One accepted connection: plain TCP or a GnuTLS server session over it.
struct Io {
  int fd = -1;
  gnutls_session_t tls = nullptr;
  // Bytes ready without blocking (poll only sees the socket, not GnuTLS's buffer). The wait
  // also ends when `wake` (an eventfd, or -1) is signalled, which it then clears.
  bool ready(int timeout_ms, int wake = -1) {
    if (tls && gnutls_record_check_pending(tls) > 0) return true;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, wake >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
    if (wake >= 0 && (p[1].revents & POLLIN)) {
      std::uint64_t n = 0;
      (void)!::read(wake, &n, sizeof n);
    }
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  // When the bytes of the latest read reached the socket, on a plain link (the kernel's
  // receive time); none under TLS, whose records GnuTLS reads.
  std::optional<std::chrono::steady_clock::time_point> arrived;

  // On a plain link, reads report when their bytes came (see `arrived`).
  void stamp_reads() {
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  }

  // 0 at end of stream, -1 on error.
  long read_some(char* buf, std::size_t n) {
    arrived.reset();
    if (tls) {
      for (;;) {
        auto rc = gnutls_record_recv(tls, buf, n);
        if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) continue;
        if (rc == GNUTLS_E_PREMATURE_TERMINATION) return 0;
        return rc < 0 ? -1 : rc;
      }
    }
    iovec iov{buf, n};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    const long rc = ::recvmsg(fd, &mh, 0);
    for (cmsghdr* c = rc > 0 ? CMSG_FIRSTHDR(&mh) : nullptr; c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec at{}, now{};
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      ::clock_gettime(CLOCK_REALTIME, &now);
      const auto ago = std::chrono::seconds(now.tv_sec - at.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - at.tv_nsec);
      arrived = std::chrono::steady_clock::now() - std::max<std::chrono::steady_clock::duration>(ago, {});
    }
    return rc;
  }
  bool write_all(std::string_view data) {
    std::size_t off = 0;
    while (off < data.size()) {
      long rc = tls ? gnutls_record_send(tls, data.data() + off, data.size() - off)
                    : ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (tls && (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED)) continue;
      if (rc <= 0) return false;
      off += static_cast<std::size_t>(rc);
    }
    return true;
  }
};

std::string ws_frame(std::uint8_t opcode, std::string_view payload) {
  std::string f;
  f.push_back(static_cast<char>(0x80 | opcode));
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() <= 0xffff) {
    f.push_back(126);
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xff));
  } else {
    f.push_back(127);
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xff));
  }
  f.append(payload);
  return f;
}

struct Frame {
  std::uint8_t opcode = 0;
  std::string payload;
  bool fin = true;  // the last frame of its message (a tunnel frame always is)
};

// A tunnel frame: tag, little-endian length, payload. Close goes out empty.
std::string tunnel_frame(std::uint8_t opcode, std::string_view payload) {
  std::uint8_t tag = 1;
  switch (opcode) {
    case 0x1: tag = 0; break;
    case 0x2: tag = 1; break;
    case 0x9: tag = 2; break;
    case 0xA: tag = 3; break;
    case 0x8: tag = 4; payload = {}; break;
  }
  std::string f;
  f.push_back(static_cast<char>(tag));
  const auto len = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((len >> (8 * i)) & 0xff));
  f.append(payload);
  return f;
}

std::optional<Frame> take_tunnel_frame(std::string& buf) {
  if (buf.size() < 5) return std::nullopt;
  std::uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= std::uint32_t(static_cast<std::uint8_t>(buf[1 + i])) << (8 * i);
  if (buf.size() < 5 + std::size_t(len)) return std::nullopt;
  static constexpr std::uint8_t kOpcodes[] = {0x1, 0x2, 0x9, 0xA, 0x8};
  const auto tag = static_cast<std::uint8_t>(buf[0]);
  Frame f;
  f.opcode = tag < 5 ? kOpcodes[tag] : 0xF;
  f.payload = buf.substr(5, len);
  buf.erase(0, 5 + len);
  return f;
}

// Each connection has its own thread; a tunnel connection's thread frames the tunnel way.
thread_local bool t_tunnel_framing = false;

std::string frame(std::uint8_t opcode, std::string_view payload) {
  return t_tunnel_framing ? tunnel_frame(opcode, payload) : ws_frame(opcode, payload);
}

std::optional<Frame> take_ws_frame(std::string& buf);
// Takes one complete client frame off the front of buf, if there is one.
std::optional<Frame> take_frame(std::string& buf) {
  return t_tunnel_framing ? take_tunnel_frame(buf) : take_ws_frame(buf);
}

std::optional<Frame> take_ws_frame(std::string& buf) {
  if (buf.size() < 2) return std::nullopt;
  auto b1 = static_cast<std::uint8_t>(buf[1]);
  std::size_t pos = 2;
  std::uint64_t len = b1 & 0x7f;
  if (len == 126) {
    if (buf.size() < 4) return std::nullopt;
    len = (static_cast<std::uint8_t>(buf[2]) << 8) | static_cast<std::uint8_t>(buf[3]);
    pos = 4;
  } else if (len == 127) {
    if (buf.size() < 10) return std::nullopt;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | static_cast<std::uint8_t>(buf[2 + i]);
    pos = 10;
  }
  const bool masked = b1 & 0x80;
  std::array<std::uint8_t, 4> mask{};
  if (masked) {
    if (buf.size() < pos + 4) return std::nullopt;
    for (int i = 0; i < 4; ++i) mask[i] = static_cast<std::uint8_t>(buf[pos + i]);
    pos += 4;
  }
  if (buf.size() < pos + len) return std::nullopt;
  Frame f;
  f.opcode = static_cast<std::uint8_t>(buf[0]) & 0x0f;
  f.fin = (static_cast<std::uint8_t>(buf[0]) & 0x80) != 0;
  f.payload = buf.substr(pos, len);
  if (masked)
    for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ mask[i % 4]);
  buf.erase(0, pos + len);
  return f;
}

std::string ws_accept(const std::string& key) {
  const std::string in = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<std::uint8_t, 20> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA1, in.data(), in.size(), digest.data());
  return protocol::base64_field::encode(std::span<const std::uint8_t>(digest));
}

std::string msg_text(protocol::ServerMessage m) { return protocol::server_message_text(m); }

std::string hex_of(const unsigned char* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(d[p[i] >> 4]);
    out.push_back(d[p[i] & 15]);
  }
  return out;
}

// The node's half of one pairing exchange.
struct PairState {
  bool started = false;
  util::proofs::Nonce client_nonce{};
  util::proofs::Nonce server_nonce{};
  util::pairing::Salt salt{};
};

std::string json_string_member(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// Answers pair_start and pair_proof. True once the link is paired and authenticated.
bool handle_pairing(const SimNodeOptions& options, const std::string& type, const json::object& o, PairState& st,
                    const std::function<bool(const std::string&)>& reply, const std::function<void()>& on_paired) {
  const SimPairing& p = options.pairing;
  auto refuse = [&](protocol::PairFailure f) {
    protocol::server::PairResult r;
    r.success = false;
    r.failure = std::move(f);
    reply(msg_text(r));
    return false;
  };
  if (type == "pair_start") {
    if (p.start_reply_text) return reply(*p.start_reply_text), false;
    if (p.refuse) return refuse(*p.refuse);
    if (!p.secret) return refuse(protocol::PairFailure{protocol::PairFailureNotEnabled{}});
    auto cn = util::proofs::parse_nonce_hex(json_string_member(o, "client_nonce"));
    if (!cn) return refuse(protocol::PairFailure{protocol::PairFailureMalformed{}});
    st.client_nonce = *cn;
    gnutls_rnd(GNUTLS_RND_NONCE, st.salt.data(), st.salt.size());
    gnutls_rnd(GNUTLS_RND_NONCE, st.server_nonce.data(), st.server_nonce.size());
    st.started = true;
    if (p.challenge_text) return reply(*p.challenge_text), false;
    protocol::server::PairChallenge c;
    c.kind = p.kind;
    c.salt = hex_of(st.salt.data(), st.salt.size());
    c.iterations = p.iterations;
    c.server_nonce = util::proofs::nonce_hex(st.server_nonce);
    reply(msg_text(c));
    return false;
  }
  // pair_proof
  if (!st.started) return refuse(protocol::PairFailure{protocol::PairFailureMalformed{}});
  switch (p.fault) {
    case PairFault::SilenceAfterProof: return false;
    case PairFault::ErrorAfterProof: return reply(msg_text(protocol::server::Error{"pairing failed"})), false;
    case PairFault::UnknownAfterProof: return reply(R"({"type":"something_new","x":1})"), false;
    default: break;
  }
  auto input = util::pairing::kdf_input(p.kind == protocol::PairingKind::Custom, *p.secret);
  if (!input) return refuse(protocol::PairFailure{protocol::PairFailureWeak{}});
  const auto& key = options.key->ed25519;
  auto verifier = util::pairing::derive_verifier(*input, st.salt, p.iterations);
  if (!verifier) return refuse(protocol::PairFailure{protocol::PairFailureMalformed{}});
  const auto expected = util::proofs::pair_client_proof(*verifier, key, st.client_nonce, st.server_nonce);
  if (!expected || !util::proofs::tags_match(json_string_member(o, "client_proof"), *expected))
    return refuse(protocol::PairFailure{protocol::PairFailureInvalidProof{}});

  protocol::server::PairResult r;
  r.success = true;
  r.server_proof = proof_text(util::proofs::pair_server_proof(*verifier, key, st.client_nonce, st.server_nonce));
  r.node_id = p.node_id;
  r.token = options.node_token;
  r.cluster_token = options.cluster_token;
  switch (p.fault) {
    case PairFault::WrongServerProof: {
      util::pairing::Verifier other = *verifier;
      other[0] ^= 1;
      r.server_proof = proof_text(util::proofs::pair_server_proof(other, key, st.client_nonce, st.server_nonce));
      break;
    }
    case PairFault::NoServerProof: r.server_proof.reset(); break;
    case PairFault::EmptyToken: r.token = std::string(); break;
    case PairFault::NoNodeId: r.node_id.reset(); break;
    case PairFault::EmptyNodeId: r.node_id = std::string(); break;
    default: break;
  }
  if (!reply(msg_text(r))) return false;
  protocol::server::AuthResult a;
  if (p.fault == PairFault::AuthRejected) return reply(msg_text(a)), false;
  if (p.fault == PairFault::PairResultAfterAuth) return reply(msg_text(r)), false;
  a.success = true;
  a.daemon_version = options.daemon_version;
  a.platform = options.platform;
  a.node_name = options.node_name;
  a.connection_id = options.connection_id;
  // Counted before the reply: the client may act on it (and a test read the counters) at once.
  on_paired();
  return reply(msg_text(a));
}

}  // namespace

struct SimNode::Session {
  struct Out {
    std::string bytes;
    bool raw = false;  // bytes outside any frame (push_raw): no chaos touches them
  };
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  // Under m, once something was queued: the connection's thread, when it waits for input
  // with nothing to send, is woken to send it at once (and only then: a flood of pushes
  // does not cost a wake-up each).
  void queued() {
    if (!idle || wake_fd < 0) return;
    idle = false;
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  bool tunnel = false;
  std::mutex m;
  std::deque<Out> outbound;
  bool idle = false;  // the connection's thread waits on wake_fd as well as its input
  // Made by the connection's thread the first time it waits for input once authenticated
  // (only then can anything be pushed to it), so a link that never gets there (a node deaf
  // after auth, say) holds no descriptor but its socket.
  int wake_fd = -1;
  bool drop = false;
  // The link is gone or going (its loop ended, or a drop was asked for): nothing more is
  // queued for it.
  bool ended = false;
};

// Held apart so that a source that only drives the node parses none of their classes.
struct SimNode::Domains {
#define MARNOX_SIM_MEMBER_(Class, domain) Class domain;
  MARNOX_SIM_DOMAINS(MARNOX_SIM_MEMBER_)
#undef MARNOX_SIM_MEMBER_
};

#define MARNOX_SIM_ACCESSOR_(Class, domain) \
  Class& SimNode::domain() { return domains_->domain; }
MARNOX_SIM_DOMAINS(MARNOX_SIM_ACCESSOR_)
#undef MARNOX_SIM_ACCESSOR_

SimNode::SimNode(SimNodeOptions options) : options_(std::move(options)), domains_(std::make_unique<Domains>()) {
  answer_pings_ = options_.answer_pings;
  if (!options_.key) options_.key = RawKey::generate();
  listener_ = std::make_unique<RawKeyListener>(*options_.key, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509",
                                               [this](int fd) { serve(fd); }, options_.listen_host,
                                               options_.listen_port);
  port_ = listener_->port();
  if (options_.tunnel)
    tunnel_listener_ = std::make_unique<RawKeyListener>(
        options_.tunnel_key ? *options_.tunnel_key : *options_.key,
        "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509", [this](int fd) { serve(fd, true); });
  if (tunnel_listener_) tunnel_port_ = tunnel_listener_->port();
}

SimNode::~SimNode() {
  stopping_ = true;
  if (tunnel_listener_) tunnel_listener_->stop();
  listener_->stop();
}

std::string SimNode::plain_address() const { return options_.listen_host + ":" + std::to_string(port_); }
std::string SimNode::tls_address() const { return "127.1:" + std::to_string(port_); }
std::string SimNode::identity() const { return util::identity::identity_hex(options_.key->ed25519); }

bool SimNode::to_latest(const std::function<void(Session&)>& take) {
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lk(mu_);
    std::erase_if(sessions_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
      if (auto s = it->lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) {
    std::lock_guard lk(s->m);
    if (s->ended) continue;
    take(*s);
    return true;
  }
  return false;
}

bool SimNode::wait_for_link(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!to_latest([](Session&) {})) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    // A new link notifies; short turns all the same, as the test's own clock is the bound.
    std::unique_lock lk(mu_);
    cv_.wait_until(lk, std::min(until, now + std::chrono::milliseconds(20)));
  }
  return true;
}

bool SimNode::enqueue(std::string bytes) {
  return to_latest([&](Session& s) {
    s.outbound.push_back({std::move(bytes), true});
    s.queued();
  });
}

bool SimNode::enqueue_msg(std::uint8_t opcode, std::string payload) {
  return to_latest([&](Session& s) {
    s.outbound.push_back({s.tunnel ? tunnel_frame(opcode, payload) : ws_frame(opcode, payload), false});
    s.queued();
  });
}

bool SimNode::push(const protocol::ServerMessage& msg) { return push_text(protocol::server_message_text(msg)); }
bool SimNode::push_text(std::string text) { return enqueue_msg(0x1, std::move(text)); }
bool SimNode::push_binary(std::string bytes) { return enqueue_msg(0x2, std::move(bytes)); }
bool SimNode::push_ping(std::string payload) { return enqueue_msg(0x9, std::move(payload)); }
bool SimNode::push_raw(std::string bytes) { return enqueue(std::move(bytes)); }
bool SimNode::close_link() { return enqueue_msg(0x8, std::string("\x03\xe8", 2)); }
std::size_t SimNode::queued_outbound() {
  std::size_t n = 0;
  to_latest([&](Session& s) { n = s.outbound.size(); });
  return n;
}

bool SimNode::drop_link() {
  return to_latest([](Session& s) {
    s.drop = true;
    s.ended = true;
    s.queued();
  });
}

std::vector<std::string> SimNode::received() { return sim::locked_copy(mu_, received_); }

std::vector<std::string> SimNode::received_types() {
  std::vector<std::string> out;
  for (auto& text : received()) {
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    const json::value* t = (!ec && v.is_object()) ? v.as_object().if_contains("type") : nullptr;
    const json::string* type = t ? t->if_string() : nullptr;
    out.push_back(type ? std::string(*type) : std::string("?"));
  }
  return out;
}

bool SimNode::wait_for(const std::function<bool(const std::vector<std::string>&)>& pred,
                       std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return pred(received_); });
}

bool SimNode::wait_for_type(const std::string& type, std::size_t count, std::chrono::milliseconds timeout) {
  const std::string needle = "\"type\":\"" + type + "\"";
  return wait_for(
      [&](const std::vector<std::string>& all) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& t) {
                 return t.find(needle) != std::string::npos;
               })) >= count;
      },
      timeout);
}

int SimNode::connections() const {
  return listener_->connections() + (tunnel_listener_ ? tunnel_listener_->connections() : 0);
}
int SimNode::tls_handshakes() const { return tls_ok_.load(); }
int SimNode::authenticated() const { return authenticated_.load(); }
int SimNode::pings_received() const { return pings_.load(); }
std::string SimNode::relay_url() const { return "kolm-relay://127.0.0.1:" + std::to_string(tunnel_port_); }
int SimNode::paired() const { return paired_.load(); }
int SimNode::pair_proofs() const { return pair_proofs_.load(); }
int SimNode::tunnel_connections() const { return tunnel_ok_.load(); }

std::vector<std::string> SimNode::pongs_received() { return sim::locked_copy(mu_, pongs_); }

bool SimNode::wait_for_pong(const std::string& payload, std::chrono::milliseconds timeout) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return std::find(pongs_.begin(), pongs_.end(), payload) != pongs_.end(); });
}

void SimNode::set_answer_pings(bool answer) { answer_pings_ = answer; }
void SimNode::set_chaos(std::optional<ChaosOptions> chaos) { sim::locked_set(mu_, chaos_, std::move(chaos)); }
std::vector<std::string> SimNode::chaos_trace() { return sim::locked_copy(mu_, chaos_trace_); }
std::size_t SimNode::chaos_faults() {
  std::lock_guard lk(mu_);
  return chaos_trace_.size();
}
void SimNode::set_stalled(bool stalled) { stalled_ = stalled; }
std::vector<std::chrono::steady_clock::time_point> SimNode::ping_times() { return sim::locked_copy(mu_, ping_times_); }
std::chrono::steady_clock::time_point SimNode::authenticated_at() { return sim::locked_copy(mu_, authenticated_at_); }
std::string SimNode::binary_frame_bytes(std::string_view payload) { return frame(0x2, payload); }

bool SimNode::push_output(const protocol::Uuid& session, std::string bytes) {
  std::string f = domains_->sessions.append_output(session, std::move(bytes));
  return !domains_->sessions.subscribed(session) || push_binary(std::move(f));
}

namespace {

// How the node's frames reach one link: through the connection's chaos when it has one
// (split, delayed, coalesced, with junk between once the link is authenticated), each
// answer once, twice, late or never as chaos has it, and the frames that wait for their
// time. Runs on the connection's own thread.
class LinkWriter {
 public:
  using Clock = std::chrono::steady_clock;

  // `track_raw`: raw bytes are WebSocket frames, which may come a piece at a time.
  LinkWriter(Io& io, std::optional<ConnectionChaos>& chaos, bool noise, bool track_raw)
      : write_([&io](std::string_view bytes) { return io.write_all(bytes); }),
        chaos_(chaos),
        noise_(noise),
        track_raw_(track_raw) {}

  // Junk frames only come once the link is authenticated.
  void authenticated() { authed_ = true; }
  bool is_authenticated() const { return authed_; }

  // One whole frame. While a frame the test pushes in raw pieces is under way, the node's own
  // frames (a pong, an answer) wait for its end: written between its pieces they would land
  // inside its payload.
  bool frame(std::string bytes) {
    if (raw_open()) {
      held_.push_back(std::move(bytes));
      return true;
    }
    return chaos_ ? chaos_->write_frame(write_, std::move(bytes), authed_) : write_(bytes);
  }
  // Bytes that must reach the wire as they are (a cut the test asked for): what chaos held goes first.
  bool exact(std::string_view bytes) {
    if (!flush() || !write_(bytes)) return false;
    if (!track_raw_) return true;
    follow_raw(bytes);
    while (!raw_open() && !held_.empty()) {
      std::string next = std::move(held_.front());
      held_.pop_front();
      if (!frame(std::move(next))) return false;
    }
    return true;
  }
  // A handshake reply, after the noise the node was asked to send before each.
  bool reply(const std::string& text) {
    if (noise_) {
      frame(marnox::testsupport::frame(0x9, "noise"));
      frame(marnox::testsupport::frame(0x2, std::string("\x01\x02\x03", 3)));
    }
    return frame(marnox::testsupport::frame(0x1, text));
  }
  // One request's answer (its frames in order), as chaos has it. `queue`: the frames wait
  // for the next turn of the loop even when they are due at once.
  bool answer(std::vector<std::string> frames, Clock::duration delay, bool queue) {
    auto times = 1;
    if (chaos_) {
      std::chrono::milliseconds late_by{0};
      switch (chaos_->answer(late_by)) {
        case ConnectionChaos::Answer::Never: return true;
        case ConnectionChaos::Answer::Twice: times = 2; break;
        case ConnectionChaos::Answer::Late: delay += late_by; break;
        case ConnectionChaos::Answer::Once: break;
      }
    }
    for (int i = 0; i < times; ++i)
      for (const auto& f : frames) {
        if (queue || delay.count() > 0) {
          later(delay, f);
        } else if (!frame(f)) {
          return false;
        }
      }
    return true;
  }
  // A frame sent once `delay` has passed.
  void later(Clock::duration delay, std::string bytes) { timed_.emplace_back(Clock::now() + delay, std::move(bytes)); }
  // The frames whose time has come; false when the link is gone.
  bool send_due() {
    bool failed = false;
    for (auto it = timed_.begin(); it != timed_.end() && !failed;) {
      if (it->first > Clock::now()) {
        ++it;
        continue;
      }
      failed = !frame(std::move(it->second));
      it = timed_.erase(it);
    }
    return !failed;
  }
  // What chaos held for coalescing.
  bool flush() { return !chaos_ || chaos_->flush(write_); }
  // Chaos ended the link: nothing more may be written.
  bool ended() const { return chaos_ && chaos_->ended(); }
  bool chaotic() const { return chaos_.has_value(); }

 private:
  bool raw_open() const { return raw_left_ > 0 || !raw_head_.empty(); }
  // Walks the frames of the raw bytes written, to know whether the last one is complete.
  void follow_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      if (raw_left_ > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(raw_left_, bytes.size()));
        raw_left_ -= n;
        bytes.remove_prefix(n);
        continue;
      }
      raw_head_.push_back(bytes.front());
      bytes.remove_prefix(1);
      const auto* h = reinterpret_cast<const unsigned char*>(raw_head_.data());
      if (raw_head_.size() < 2) continue;
      const unsigned len7 = h[1] & 0x7F;
      const std::size_t need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((h[1] & 0x80) ? 4 : 0);
      if (raw_head_.size() < need) continue;
      std::uint64_t len = len7;
      if (len7 >= 126) {
        len = 0;
        for (std::size_t i = 2; i < (len7 == 126 ? 4u : 10u); ++i) len = (len << 8) | h[i];
      }
      raw_left_ = len;
      raw_head_.clear();
    }
  }

  const ConnectionChaos::Write write_;
  std::optional<ConnectionChaos>& chaos_;
  const bool noise_;
  const bool track_raw_;
  std::string raw_head_;        // the header of the raw frame under way, as far as written
  std::uint64_t raw_left_ = 0;  // its payload bytes still to come
  std::deque<std::string> held_;
  bool authed_ = false;
  std::vector<std::pair<Clock::time_point, std::string>> timed_;
};

}  // namespace

namespace {

// What a connection reaches of the node that serves it: its options and counters, and what
// it keeps under its mutex. The node hands these over as it serves each connection.
struct NodeSide {
  SimNode& node;  // its public side: identity, files, the domains
  const SimNodeOptions& options;
  std::mutex& mu;
  std::condition_variable& cv;
  const std::atomic<bool>& stopping;
  const std::atomic<bool>& stalled;
  const std::atomic<bool>& answer_pings;
  RawKeyListener& listener;
  RawKeyListener* tunnel_listener;
  std::atomic<int>& tls_ok;
  std::atomic<int>& tunnel_ok;
  std::atomic<int>& pings;
  std::atomic<int>& pair_proofs;
  std::atomic<int>& authenticated;
  std::atomic<int>& paired;
  // Under mu.
  const std::optional<ChaosOptions>& chaos;
  std::vector<std::string>& chaos_trace;
  std::vector<std::string>& received;
  std::vector<std::string>& pongs;
  std::vector<std::chrono::steady_clock::time_point>& ping_times;
  std::chrono::steady_clock::time_point& authenticated_at;
  std::vector<std::weak_ptr<SimNode::Session>>& sessions;
  // The domains' answer to an authenticated request; false when none takes its type.
  std::function<bool(const std::string& type, const json::object& request, std::vector<SimFrame>& out)> answer;
};

// One connection the node serves, on the connection's own thread: the relay line and TLS,
// the HTTP request (identify, the update files, the upgrade), the handshake (identity proof,
// authentication, pairing), then the authenticated link's message loop.
class Connection {
 public:
  Connection(const NodeSide& node, int fd, bool tunnel) : node_(node), options_(node.options), tunnel_(tunnel) {
    io_.fd = fd;
    t_tunnel_framing = tunnel;
  }
  ~Connection() {
    if (io_.tls) gnutls_deinit(io_.tls);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void run() {
    if (tunnel_ && !relay()) return;
    // Chaos as it stood when the connection came in, for WebSocket links only.
    if (!tunnel_) {
      std::lock_guard lk(node_.mu);
      if (node_.chaos)
        chaos_.emplace(*node_.chaos, RawKeyListener::connection_number(), [this](std::string line) {
          std::lock_guard lk2(node_.mu);
          node_.chaos_trace.push_back(std::move(line));
        });
    }
    if (!tunnel_ && (!tls() || !request())) return;
    session_->tunnel = tunnel_;
    if (!io_.tls) io_.stamp_reads();
    loop();
    {
      std::lock_guard lk(session_->m);
      session_->ended = true;
    }
    if (writer_.ended()) dropped_ = true;
    if (writer_.chaotic() && !dropped_) (void)writer_.flush();
    if (io_.tls && !dropped_) gnutls_bye(io_.tls, GNUTLS_SHUT_WR);
  }

 private:
  enum class Turn { Go, End };

  // ---- before the link ------------------------------------------------------------------

  // Acting as the relay of its own endpoint: the line names the endpoint, then TLS runs end
  // to end with the tunnel ALPN. A tunnel has no HTTP: one frame per message from the start.
  bool relay() {
    std::string line;
    char c = 0;
    while (line.size() < 256 && ::recv(io_.fd, &c, 1, 0) == 1 && c != '\n') line.push_back(c);
    if (c != '\n') return false;
    if (line != "KOLM-RELAY/1 CONNECT " + node_.node.identity()) {
      const std::string err = "ERR no such endpoint on this relay\n";
      ::send(io_.fd, err.data(), err.size(), MSG_NOSIGNAL);
      return false;
    }
    ::send(io_.fd, "OK\n", 3, MSG_NOSIGNAL);
    std::vector<std::string> alpn;
    if (!options_.tunnel_without_alpn) alpn.push_back("kolm/tunnel/1");
    io_.tls = static_cast<gnutls_session_t>(node_.tunnel_listener->handshake(io_.fd, alpn));
    if (!io_.tls) return false;
    ++node_.tunnel_ok;
    return true;
  }

  // A connection whose first byte opens a TLS handshake gets one (unless chaos refuses or
  // stalls it); any other is plain.
  bool tls() {
    unsigned char first = 0;
    if (::recv(io_.fd, &first, 1, MSG_PEEK) != 1) return false;
    if (first != 0x16) return true;
    if (chaos_) {
      switch (chaos_->tls_handshake()) {
        case ConnectionChaos::Tls::Refuse: return false;
        case ConnectionChaos::Tls::Stall: {
          const auto until = std::chrono::steady_clock::now() + chaos_->tls_stall();
          while (!node_.stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          break;
        }
        case ConnectionChaos::Tls::Go: break;
      }
    }
    io_.tls = static_cast<gnutls_session_t>(node_.listener.handshake(io_.fd));
    if (!io_.tls) return false;
    ++node_.tls_ok;
    return true;
  }

  // The HTTP request: GET /identify, an update file, or the upgrade to WebSocket (true).
  bool request() {
    while (buf_.find("\r\n\r\n") == std::string::npos) {
      auto n = io_.read_some(chunk_, sizeof chunk_);
      if (n <= 0 || buf_.size() > 65536) return false;
      buf_.append(chunk_, static_cast<std::size_t>(n));
    }
    auto head_end = buf_.find("\r\n\r\n");
    std::string head = buf_.substr(0, head_end);
    buf_.erase(0, head_end + 4);
    std::string path;
    {
      auto sp1 = head.find(' ');
      auto sp2 = head.find(' ', sp1 + 1);
      if (sp1 != std::string::npos && sp2 != std::string::npos) path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    std::string ws_key;
    {
      std::size_t pos = head.find("\r\n");
      while (pos != std::string::npos) {
        auto next = head.find("\r\n", pos + 2);
        auto line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos && lower(line.substr(0, colon)) == "sec-websocket-key") {
          ws_key = line.substr(colon + 1);
          ws_key.erase(0, ws_key.find_first_not_of(' '));
        }
        pos = next;
      }
    }
    if (path == "/identify") {
      json::object o{{"version", options_.identify_version}, {"name", options_.node_name}};
      if (!options_.identify_without_identity) o["identity"] = options_.identify_identity.value_or(node_.node.identity());
      auto body = json::serialize(o);
      io_.write_all("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      return false;
    }
    if (path.starts_with("/clients/") && !io_.tls) {
      node_.node.updates().serve_http(path, head, [&](const std::string& bytes) { return io_.write_all(bytes); });
      return false;
    }
    if (path != "/ws" || ws_key.empty() || (io_.tls && options_.plain_only)) {
      io_.write_all("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    return io_.write_all("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + ws_accept(ws_key) + "\r\n\r\n");
  }

  // ---- the message loop -----------------------------------------------------------------

  void loop() {
    for (;;) {
      if (node_.stopping) return;
      if (writer_.ended()) {
        dropped_ = true;
        return;
      }
      if (node_.stalled || (writer_.is_authenticated() && options_.deaf_after_auth)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (!writer_.send_due() || !send_queued()) return;
      std::optional<Frame> f = take_frame(buf_);
      if (!f) {
        if (!read_more()) return;
        continue;
      }
      if (f->opcode == 0x9) {
        ++node_.pings;
        {
          std::lock_guard lk(node_.mu);
          node_.ping_times.push_back(std::chrono::steady_clock::now());
        }
        if (node_.answer_pings && !(chaos_ && chaos_->withhold_pong())) writer_.frame(frame(0xA, f->payload));
        continue;
      }
      if (f->opcode == 0xA) {
        {
          std::lock_guard lk(node_.mu);
          node_.pongs.push_back(f->payload);
        }
        node_.cv.notify_all();
        continue;
      }
      if (f->opcode == 0x8) {
        writer_.frame(frame(0x8, f->payload.substr(0, 2)));
        return;
      }
      auto text = take_message(*f);
      if (!text) continue;
      {
        std::lock_guard lk(node_.mu);
        node_.received.push_back(*text);
      }
      node_.cv.notify_all();
      sim::t_message_arrived = arrived_;
      const Turn turn = writer_.is_authenticated() ? answer(*text) : handshake(*text);
      sim::t_message_arrived.reset();
      if (turn == Turn::End) return;
    }
  }

  // What the tests pushed, a slice at a time with a look at the input between slices: a
  // client's keystroke is read while a flood goes out, not after everything queued has been
  // written. Everything queued goes out before a drop the test asked for. False once the
  // link is to end.
  bool send_queued() {
    std::deque<SimNode::Session::Out> out;
    bool drop = false;
    {
      constexpr std::size_t kSendSlice = 64u << 10;
      std::lock_guard lk(session_->m);
      std::size_t taken = 0;
      while (!session_->outbound.empty() && taken < kSendSlice) {
        taken += session_->outbound.front().bytes.size();
        out.push_back(std::move(session_->outbound.front()));
        session_->outbound.pop_front();
      }
      drop = session_->drop && session_->outbound.empty();
    }
    dropped_ = drop;
    bool gone = false;
    for (auto& o : out) {
      if (gone) break;
      gone = !(o.raw ? writer_.exact(o.bytes) : writer_.frame(std::move(o.bytes)));
    }
    return !(drop || gone);
  }

  // Input, when there is some. While pushes are waiting the node only glances at its input,
  // so it neither holds back its output nor reads late; with none it waits for input or the
  // next push, whichever comes first: a node thread that waited for input alone held the
  // output pushed meanwhile, and sent it in bursts when the client next wrote. False once
  // the link has ended.
  bool read_more() {
    bool more_out = false;
    int wake = -1;
    {
      std::lock_guard lk(session_->m);
      more_out = !session_->outbound.empty();
      if (!more_out && session_->wake_fd < 0 && writer_.is_authenticated())
        session_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      session_->idle = !more_out && session_->wake_fd >= 0;
      if (session_->idle) wake = session_->wake_fd;
    }
    // Coalesced frames wait for the ones after them only as long as the node has more to send.
    if (writer_.chaotic() && !more_out && !writer_.flush()) return false;
    const bool input = io_.ready(more_out ? 0 : 5, wake);
    if (!more_out) {
      std::lock_guard lk(session_->m);
      session_->idle = false;
    }
    if (!input) return true;
    auto n = io_.read_some(chunk_, sizeof chunk_);
    if (n <= 0) return false;
    buf_.append(chunk_, static_cast<std::size_t>(n));
    // Every frame is taken before the next read: the frames this read completed came then.
    arrived_ = io_.arrived;
    return true;
  }

  // A whole text message once its last frame is in; binary from the client is ignored. A
  // message ends with its last frame: control frames may come between its pieces.
  std::optional<std::string> take_message(Frame& f) {
    if (f.opcode != 0x0 && f.opcode != 0x1 && f.opcode != 0x2) return std::nullopt;  // no other frame is read
    if (f.opcode == 0x0) {
      message_ += f.payload;
    } else {
      message_ = std::move(f.payload);
      message_op_ = f.opcode;
    }
    if (!f.fin) return std::nullopt;
    const bool text = message_op_ == 0x1;
    message_op_ = 0;
    if (!text) return std::nullopt;
    return std::move(message_);
  }

  // ---- an authenticated link's requests ------------------------------------------------

  Turn answer(const std::string& text) {
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec || !v.is_object()) return Turn::Go;
    const auto& o = v.as_object();
    const auto* t = o.if_contains("type");
    // Project and file answers go out once their time has come.
    bool gone = false;
    for (auto& reply : node_.node.files().answer(text))
      if (!writer_.answer({frame(0x1, reply.text)}, reply.delay, true)) gone = true;
    if (gone) return drop();
    std::vector<SimFrame> answers;
    const std::string type = t && t->is_string() ? std::string(t->get_string()) : std::string();
    if (type.empty() || !node_.answer(type, o, answers)) return Turn::Go;
    bool cut = false;
    // Faults the test asked for go out as asked; chaos takes only plain answers.
    const bool plain = std::none_of(answers.begin(), answers.end(), [](const SimFrame& a) { return a.close || a.cut; });
    if (plain) {
      std::vector<std::string> frames;
      for (const auto& a : answers) frames.push_back(frame(a.binary ? 0x2 : 0x1, a.payload));
      cut = !writer_.answer(std::move(frames), std::chrono::steady_clock::duration::zero(), false);
    } else {
      for (const auto& a : answers) {
        // A close frame, then reading on until the client's own close ends the link.
        if (a.close) {
          (void)writer_.exact(frame(0x8, std::string("\x03\xe8", 2)));
          break;
        }
        if (a.cut) {
          const std::string bytes = frame(a.binary ? 0x2 : 0x1, a.payload);
          (void)writer_.exact(std::string_view(bytes).substr(0, bytes.size() / 2));
          cut = !a.hold_open;
          break;
        }
        if (!writer_.frame(frame(a.binary ? 0x2 : 0x1, a.payload))) break;
      }
    }
    return cut ? drop() : Turn::Go;
  }

  // The TCP connection ends without any closing handshake.
  Turn drop() {
    dropped_ = true;
    return Turn::End;
  }

  // ---- the handshake: identity proof, authentication, pairing ---------------------------

  Turn handshake(const std::string& text) {
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec || !v.is_object()) return Turn::Go;
    auto& o = v.as_object();
    auto type = o.contains("type") && o.at("type").is_string() ? std::string(o.at("type").as_string()) : "";
    if (type == "prove_identity") return prove_identity(o);
    if (type == "pair_start" || type == "pair_proof") {
      if (type == "pair_proof") ++node_.pair_proofs;  // before the reply, which the client may act on at once
      auto on_paired = [&] {
        std::lock_guard lk(node_.mu);
        node_.sessions.push_back(session_);
        ++node_.authenticated;
        ++node_.paired;
      };
      if (handle_pairing(options_, type, o, pairing_, [&](const std::string& t) { return writer_.reply(t); }, on_paired))
        writer_.authenticated();
      node_.cv.notify_all();
      return Turn::Go;
    }
    if (type == "auth") return authenticate(o);
    return Turn::Go;
  }

  Turn prove_identity(const json::object& o) {
    auto nonce_text = o.contains("nonce") && o.at("nonce").is_string() ? std::string(o.at("nonce").as_string()) : "";
    auto nonce = util::proofs::parse_nonce_hex(nonce_text);
    if (!nonce) return Turn::End;
    const auto& key = options_.key->ed25519;
    std::string node_proof = proof_text(util::proofs::identity_proof(options_.node_token, key, *nonce));
    std::optional<std::string> cluster_proof;
    if (options_.cluster_token)
      cluster_proof = proof_text(util::proofs::identity_proof(*options_.cluster_token, key, *nonce));
    const std::string wrong(64, '0');
    switch (options_.proof_fault) {
      case ProofFault::None:
        writer_.reply(msg_text(protocol::server::IdentityProof{"node-1", node_proof, cluster_proof}));
        break;
      case ProofFault::WrongProof:
        writer_.reply(msg_text(protocol::server::IdentityProof{"node-1", wrong, wrong}));
        break;
      case ProofFault::ClusterProofOnly:
        writer_.reply(msg_text(protocol::server::IdentityProof{"node-1", wrong, cluster_proof}));
        break;
      case ProofFault::ErrorReply:
        writer_.reply(msg_text(protocol::server::Error{"not allowed"}));
        break;
      case ProofFault::UnsupportedReply:
        writer_.reply(msg_text(protocol::server::UnsupportedRequest{"prove_identity", "not supported"}));
        break;
      case ProofFault::MissingProof:
        writer_.reply(R"({"type":"identity_proof","node_id":"node-1"})");
        break;
      case ProofFault::Silence:
        break;
      case ProofFault::Close:
        return Turn::End;
    }
    return Turn::Go;
  }

  Turn authenticate(const json::object& o) {
    if (options_.auth_delay.count() > 0) std::this_thread::sleep_for(options_.auth_delay);
    auto token = o.contains("token") && o.at("token").is_string() ? std::string(o.at("token").as_string()) : "";
    const bool token_ok = token == options_.node_token || (options_.cluster_token && token == *options_.cluster_token);
    protocol::server::AuthResult r;
    switch (options_.auth_fault) {
      case AuthFault::None:
        if (!token_ok) {
          r.success = false;
          r.message = "invalid token";
          writer_.reply(msg_text(r));
          break;
        }
        r.success = true;
        r.daemon_version = options_.daemon_version;
        r.platform = options_.platform;
        if (options_.hand_out_cluster_token) r.cluster_token = options_.cluster_token;
        r.node_name = options_.node_name;
        r.connection_id = options_.connection_id;
        {
          std::lock_guard lk(node_.mu);
          node_.sessions.push_back(session_);
        }
        {
          // Before the reply: the client cannot start its link (nor a test read the count) any earlier.
          std::lock_guard lk(node_.mu);
          node_.authenticated_at = std::chrono::steady_clock::now();
          ++node_.authenticated;
        }
        if (writer_.reply(msg_text(r))) writer_.authenticated();
        for (auto& [delay, t] : node_.node.cluster().after_auth()) writer_.later(delay, frame(0x1, t));
        node_.cv.notify_all();
        break;
      case AuthFault::Reject:
        r.message = "token revoked";
        writer_.reply(msg_text(r));
        break;
      case AuthFault::RejectNoMessage:
        writer_.reply(msg_text(r));
        break;
      case AuthFault::Silence:
        break;
      case AuthFault::Close:
        return Turn::End;
      case AuthFault::Redirect:
        writer_.reply(msg_text(protocol::server::Redirect{"10.0.0.9:9178"}));
        break;
      case AuthFault::Garbage:
        writer_.reply("{not json");
        break;
      case AuthFault::KeepaliveAck:
        writer_.reply(R"({"type":"keepalive_ack"})");
        break;
    }
    return Turn::Go;
  }

  const NodeSide& node_;
  const SimNodeOptions& options_;
  const bool tunnel_;
  Io io_;
  std::optional<ConnectionChaos> chaos_;
  LinkWriter writer_{io_, chaos_, options_.noise_before_replies, !tunnel_};
  std::shared_ptr<SimNode::Session> session_ = std::make_shared<SimNode::Session>();
  PairState pairing_;
  bool dropped_ = false;  // drop_link, or a cut: the TCP connection ends without any closing handshake
  std::string buf_;
  std::optional<std::chrono::steady_clock::time_point> arrived_;  // of the latest read (Io::arrived)
  char chunk_[16384];
  std::string message_;  // a fragmented message being assembled
  std::uint8_t message_op_ = 0;
};

}  // namespace

// Runs on the connection's own thread; the listener closes `fd`.
void SimNode::serve(int fd, bool tunnel) {
  const NodeSide side{*this, options_, mu_, cv_, stopping_, stalled_, answer_pings_, *listener_, tunnel_listener_.get(),
                      tls_ok_, tunnel_ok_, pings_, pair_proofs_, authenticated_, paired_, chaos_, chaos_trace_,
                      received_, pongs_, ping_times_, authenticated_at_, sessions_,
                      [this](const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
                        // The domains in their order (sim_domains.hpp): the first that answers is the one.
#define MARNOX_SIM_ANSWER_(Class, domain) domains_->domain.answer(type, request, out) ||
                        return MARNOX_SIM_DOMAINS(MARNOX_SIM_ANSWER_) false;
#undef MARNOX_SIM_ANSWER_
                      }};
  Connection(side, fd, tunnel).run();
}

}  // namespace marnox::testsupport
