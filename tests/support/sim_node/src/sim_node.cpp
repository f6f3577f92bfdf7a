#include "marnox/testsupport/sim_node.hpp"

#include "marnox/testsupport/rawkey_listener.hpp"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "marnox/protocol/base64.hpp"
#include "marnox/util/identity.hpp"
#include "marnox/util/proofs.hpp"

namespace marnox::testsupport {

namespace {

namespace json = boost::json;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One accepted connection: plain TCP or a GnuTLS server session over it.
struct Io {
  int fd = -1;
  gnutls_session_t tls = nullptr;
  // Bytes ready without blocking (poll only sees the socket, not GnuTLS's buffer).
  bool ready(int timeout_ms) {
    if (tls && gnutls_record_check_pending(tls) > 0) return true;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
  }
  // 0 at end of stream, -1 on error.
  long read_some(char* buf, std::size_t n) {
    if (tls) {
      for (;;) {
        auto rc = gnutls_record_recv(tls, buf, n);
        if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) continue;
        if (rc == GNUTLS_E_PREMATURE_TERMINATION) return 0;
        return rc < 0 ? -1 : rc;
      }
    }
    return ::recv(fd, buf, n, 0);
  }
  bool write_all(const std::string& data) {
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

std::string frame(std::uint8_t opcode, std::string_view payload) {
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
};

// Takes one complete client frame off the front of buf, if there is one.
std::optional<Frame> take_frame(std::string& buf) {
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

}  // namespace

struct SimNode::Session {
  std::mutex m;
  std::deque<std::string> outbound;  // whole frames or raw bytes
  bool drop = false;
};

SimNode::SimNode(SimNodeOptions options) : options_(std::move(options)) {
  if (!options_.key) options_.key = RawKey::generate();
  listener_ = std::make_unique<RawKeyListener>(*options_.key, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509",
                                               [this](int fd) { serve(fd); });
  port_ = listener_->port();
}

SimNode::~SimNode() {
  stopping_ = true;
  listener_->stop();
}

std::string SimNode::plain_address() const { return "127.0.0.1:" + std::to_string(port_); }
std::string SimNode::tls_address() const { return "127.1:" + std::to_string(port_); }
std::string SimNode::identity() const { return util::identity::identity_hex(options_.key->ed25519); }

std::shared_ptr<SimNode::Session> SimNode::latest() {
  std::unique_lock lk(mu_);
  std::shared_ptr<Session> s;
  cv_.wait_for(lk, std::chrono::seconds(5), [&] {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
      if ((s = it->lock())) return true;
    return false;
  });
  return s;
}

void SimNode::enqueue(std::string bytes) {
  if (auto s = latest()) {
    std::lock_guard lk(s->m);
    s->outbound.push_back(std::move(bytes));
  }
}

void SimNode::push(const protocol::ServerMessage& msg) { push_text(protocol::server_message_text(msg)); }
void SimNode::push_text(std::string text) { enqueue(frame(0x1, text)); }
void SimNode::push_binary(std::string bytes) { enqueue(frame(0x2, bytes)); }
void SimNode::push_ping(std::string payload) { enqueue(frame(0x9, payload)); }
void SimNode::push_raw(std::string bytes) { enqueue(std::move(bytes)); }
void SimNode::close_link() { enqueue(frame(0x8, std::string("\x03\xe8", 2))); }
void SimNode::drop_link() {
  if (auto s = latest()) {
    std::lock_guard lk(s->m);
    s->drop = true;
  }
}

std::vector<std::string> SimNode::received() {
  std::lock_guard lk(mu_);
  return received_;
}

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

int SimNode::connections() const { return listener_->connections(); }
int SimNode::tls_handshakes() const { return tls_ok_.load(); }
int SimNode::authenticated() const { return authenticated_.load(); }
int SimNode::pings_received() const { return pings_.load(); }

// Runs on the connection's own thread; the listener closes `fd`.
void SimNode::serve(int fd) {
  Io io;
  io.fd = fd;
  auto finish = [&] {
    if (io.tls) gnutls_deinit(io.tls);
  };
  unsigned char first = 0;
  if (::recv(fd, &first, 1, MSG_PEEK) != 1) return finish();
  if (first == 0x16) {
    io.tls = static_cast<gnutls_session_t>(listener_->handshake(fd));
    if (!io.tls) return finish();
    ++tls_ok_;
  }

  // The HTTP request: upgrade to WebSocket, or GET /identify.
  std::string buf;
  char chunk[16384];
  while (buf.find("\r\n\r\n") == std::string::npos) {
    auto n = io.read_some(chunk, sizeof chunk);
    if (n <= 0 || buf.size() > 65536) return finish();
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  auto head_end = buf.find("\r\n\r\n");
  std::string head = buf.substr(0, head_end);
  buf.erase(0, head_end + 4);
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
    if (!options_.identify_without_identity) o["identity"] = options_.identify_identity.value_or(identity());
    auto body = json::serialize(o);
    io.write_all("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
    return finish();
  }
  if (path != "/ws" || ws_key.empty() || (io.tls && options_.plain_only)) {
    io.write_all("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return finish();
  }
  if (!io.write_all("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + ws_accept(ws_key) + "\r\n\r\n"))
    return finish();

  auto session = std::make_shared<Session>();
  bool authed = false;
  auto send_reply = [&](const std::string& text) {
    if (options_.noise_before_replies) {
      io.write_all(frame(0x9, "noise"));
      io.write_all(frame(0x2, std::string("\x01\x02\x03", 3)));
    }
    return io.write_all(frame(0x1, text));
  };
  std::string message;  // a fragmented message being assembled
  std::uint8_t message_op = 0;
  for (;;) {
    if (stopping_) break;
    {
      std::deque<std::string> out;
      bool drop = false;
      {
        std::lock_guard lk(session->m);
        out.swap(session->outbound);
        drop = session->drop;
      }
      for (auto& o : out)
        if (!io.write_all(o)) drop = true;
      if (drop) break;
    }
    std::optional<Frame> f = take_frame(buf);
    if (!f) {
      if (!io.ready(5)) continue;
      auto n = io.read_some(chunk, sizeof chunk);
      if (n <= 0) break;
      buf.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (f->opcode == 0x9) {
      ++pings_;
      if (options_.answer_pings) io.write_all(frame(0xA, f->payload));
      continue;
    }
    if (f->opcode == 0xA) continue;
    if (f->opcode == 0x8) {
      io.write_all(frame(0x8, f->payload.substr(0, 2)));
      break;
    }
    if (f->opcode == 0x1 || f->opcode == 0x2) {
      message = std::move(f->payload);
      message_op = f->opcode;
    } else if (f->opcode == 0x0) {
      message += f->payload;
    }
    if (message_op != 0x1) continue;  // binary from the client is ignored
    const std::string text = std::move(message);
    message_op = 0;
    {
      std::lock_guard lk(mu_);
      received_.push_back(text);
    }
    cv_.notify_all();
    if (authed) continue;

    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec || !v.is_object()) continue;
    auto& o = v.as_object();
    auto type = o.contains("type") && o.at("type").is_string() ? std::string(o.at("type").as_string()) : "";
    if (type == "prove_identity") {
      auto nonce_text = o.contains("nonce") && o.at("nonce").is_string() ? std::string(o.at("nonce").as_string()) : "";
      auto nonce = util::proofs::parse_nonce_hex(nonce_text);
      if (!nonce) break;
      const auto& key = options_.key->ed25519;
      std::string node_proof = util::proofs::identity_proof(options_.node_token, key, *nonce);
      std::optional<std::string> cluster_proof;
      if (options_.cluster_token) cluster_proof = util::proofs::identity_proof(*options_.cluster_token, key, *nonce);
      const std::string wrong(64, '0');
      switch (options_.proof_fault) {
        case ProofFault::None:
          send_reply(msg_text(protocol::server::IdentityProof{"node-1", node_proof, cluster_proof}));
          break;
        case ProofFault::WrongProof:
          send_reply(msg_text(protocol::server::IdentityProof{"node-1", wrong, wrong}));
          break;
        case ProofFault::ClusterProofOnly:
          send_reply(msg_text(protocol::server::IdentityProof{"node-1", wrong, cluster_proof}));
          break;
        case ProofFault::ErrorReply:
          send_reply(msg_text(protocol::server::Error{"not allowed"}));
          break;
        case ProofFault::UnsupportedReply:
          send_reply(msg_text(protocol::server::UnsupportedRequest{"prove_identity", "not supported"}));
          break;
        case ProofFault::MissingProof:
          send_reply(R"({"type":"identity_proof","node_id":"node-1"})");
          break;
        case ProofFault::Silence:
          break;
        case ProofFault::Close:
          goto done;
      }
      continue;
    }
    if (type == "auth") {
      if (options_.auth_delay.count() > 0) std::this_thread::sleep_for(options_.auth_delay);
      auto token = o.contains("token") && o.at("token").is_string() ? std::string(o.at("token").as_string()) : "";
      const bool token_ok = token == options_.node_token || (options_.cluster_token && token == *options_.cluster_token);
      protocol::server::AuthResult r;
      switch (options_.auth_fault) {
        case AuthFault::None:
          if (!token_ok) {
            r.success = false;
            r.message = "invalid token";
            send_reply(msg_text(r));
            break;
          }
          r.success = true;
          r.daemon_version = options_.daemon_version;
          r.platform = options_.platform;
          if (options_.hand_out_cluster_token) r.cluster_token = options_.cluster_token;
          r.node_name = options_.node_name;
          r.connection_id = options_.connection_id;
          {
            std::lock_guard lk(mu_);
            sessions_.push_back(session);
          }
          if (send_reply(msg_text(r))) {
            authed = true;
            ++authenticated_;
          }
          cv_.notify_all();
          break;
        case AuthFault::Reject:
          r.message = "token revoked";
          send_reply(msg_text(r));
          break;
        case AuthFault::RejectNoMessage:
          send_reply(msg_text(r));
          break;
        case AuthFault::Silence:
          break;
        case AuthFault::Close:
          goto done;
        case AuthFault::Redirect:
          send_reply(msg_text(protocol::server::Redirect{"10.0.0.9:9178"}));
          break;
        case AuthFault::Garbage:
          send_reply("{not json");
          break;
        case AuthFault::KeepaliveAck:
          send_reply(R"({"type":"keepalive_ack"})");
          break;
      }
    }
  }
done:
  if (io.tls) gnutls_bye(io.tls, GNUTLS_SHUT_WR);
  finish();
}

}  // namespace marnox::testsupport
