#include "marnox/util/tls.hpp"

#include <gnutls/gnutls.h>

#include <boost/asio/write.hpp>

#include <algorithm>
#include <cerrno>

#include "marnox/util/await.hpp"

namespace marnox::util::tls {
namespace {

// Offers TLS 1.3 only, ed25519 signatures only and only the raw-public-key server type.
constexpr const char* kPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-SIGN-ALL:+SIGN-EDDSA-ED25519:-CTYPE-ALL:+CTYPE-SRV-RAWPK:"
    "+CTYPE-CLI-X509";
constexpr std::size_t kMaxRecord = 16384;
constexpr std::size_t kReadChunk = 17 * 1024;

class GnutlsCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "gnutls"; }
  std::string message(int ev) const override { return gnutls_strerror(ev); }
};

gnutls_session_t sess(void* p) { return static_cast<gnutls_session_t>(p); }

bool retry(long r) { return r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED; }

}  // namespace

const boost::system::error_category& error_category() {
  static const GnutlsCategory cat;
  return cat;
}

error_code make_error(int gnutls_code) { return {gnutls_code, error_category()}; }

bool is_truncation(const error_code& ec) {
  return ec == make_error(GNUTLS_E_PREMATURE_TERMINATION);
}

const char* to_string(VerifyFailure f) {
  switch (f) {
    case VerifyFailure::None: return "none";
    case VerifyFailure::NotRawPublicKey: return "server certificate is not a raw public key";
    case VerifyFailure::ChainPresent: return "certificate chain not trusted";
    case VerifyFailure::BadEncoding: return "server key is not an Ed25519 public key";
    case VerifyFailure::TwoIdentities: return "server presented two different identities";
    case VerifyFailure::PinMismatch: return "server key does not match the pinned identity";
  }
  return "unknown";
}

VerifyFailure check_presented(bool raw_public_key,
                              std::span<const std::span<const std::uint8_t>> entries,
                              const identity::ServerPin& pin, identity::SeenKeySlot& seen) {
  if (!raw_public_key) return VerifyFailure::NotRawPublicKey;
  if (entries.size() > 1) return VerifyFailure::ChainPresent;
  if (entries.size() != 1) return VerifyFailure::BadEncoding;
  auto key = identity::key_from_spki(entries[0]);
  if (!key) return VerifyFailure::BadEncoding;
  if (seen.record(*key) == identity::SeenKeySlot::Record::Different)
    return VerifyFailure::TwoIdentities;
  if (auto* e = std::get_if<identity::Expect>(&pin); e && e->key != *key)
    return VerifyFailure::PinMismatch;
  return VerifyFailure::None;
}

ClientConfig::~ClientConfig() {
  if (priority_) gnutls_priority_deinit(static_cast<gnutls_priority_t>(priority_));
  if (cred_) gnutls_certificate_free_credentials(static_cast<gnutls_certificate_credentials_t>(cred_));
}

Expected<std::shared_ptr<ClientConfig>> client_config(identity::ServerPin pin,
                                                      std::vector<std::string> alpn) {
  std::shared_ptr<ClientConfig> cfg(new ClientConfig());
  cfg->pin_ = std::move(pin);
  cfg->alpn_ = std::move(alpn);
  cfg->seen_ = std::make_shared<identity::SeenKeySlot>();
  gnutls_priority_t prio = nullptr;
  const char* err_pos = nullptr;
  int rc = gnutls_priority_init(&prio, kPriority, &err_pos);
  if (rc < 0) {
    return unexpected(std::string("TLS 1.3 with raw public keys is not available in this TLS "
                                  "library: ") + gnutls_strerror(rc));
  }
  cfg->priority_ = prio;
  gnutls_certificate_credentials_t cred = nullptr;
  rc = gnutls_certificate_allocate_credentials(&cred);
  if (rc < 0) return unexpected(std::string("TLS credentials: ") + gnutls_strerror(rc));
  cfg->cred_ = cred;
  return cfg;
}

Session::Session(asio::ip::tcp::socket sock, std::shared_ptr<const ClientConfig> cfg)
    : socket(std::move(sock)), config(std::move(cfg)), flush_done_(socket.get_executor()) {
  // Never expires: waiters are woken by cancel(), which leaves the expiry alone.
  flush_done_.expires_at(asio::steady_timer::time_point::max());
}

Session::~Session() {
  if (session_) gnutls_deinit(sess(session_));
}

Status<std::string> Session::init() {
  gnutls_session_t s = nullptr;
  int rc = gnutls_init(&s, GNUTLS_CLIENT | GNUTLS_ENABLE_RAWPK | GNUTLS_NO_TICKETS |
                               GNUTLS_NONBLOCK);
  if (rc < 0) return unexpected(std::string("TLS session: ") + gnutls_strerror(rc));
  session_ = s;
  rc = gnutls_priority_set(s, static_cast<gnutls_priority_t>(config->priority_));
  if (rc < 0) return unexpected(std::string("TLS priorities: ") + gnutls_strerror(rc));
  rc = gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, config->cred_);
  if (rc < 0) return unexpected(std::string("TLS credentials: ") + gnutls_strerror(rc));
  if (!config->alpn().empty()) {
    std::vector<gnutls_datum_t> protos;
    for (const auto& p : config->alpn()) {
      protos.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(p.data())),
                        static_cast<unsigned>(p.size())});
    }
    rc = gnutls_alpn_set_protocols(s, protos.data(), static_cast<unsigned>(protos.size()), 0);
    if (rc < 0) return unexpected(std::string("TLS ALPN: ") + gnutls_strerror(rc));
  }
  gnutls_session_set_ptr(s, this);
  gnutls_transport_set_ptr(s, this);
  gnutls_transport_set_push_function(
      s, [](gnutls_transport_ptr_t p, const void* d, size_t n) -> ssize_t { return push(p, d, n); });
  gnutls_transport_set_pull_function(
      s, [](gnutls_transport_ptr_t p, void* d, size_t n) -> ssize_t { return pull(p, d, n); });
  gnutls_session_set_verify_function(
      s, [](gnutls_session_t gs) -> int { return verify(gs); });
  return Unit{};
}

// push and pull run inside GnuTLS calls, so on the socket's executor. They only move bytes
// between GnuTLS and the session's buffers; the coroutines do the socket I/O.
long Session::push(void* self, const void* data, std::size_t len) {
  auto* me = static_cast<Session*>(self);
  auto* p = static_cast<const std::uint8_t*>(data);
  me->out_.insert(me->out_.end(), p, p + len);
  return static_cast<long>(len);
}

long Session::pull(void* self, void* data, std::size_t len) {
  auto* me = static_cast<Session*>(self);
  std::size_t avail = me->in_.size() - me->in_pos_;
  if (avail == 0) {
    if (me->eof_) return 0;
    gnutls_transport_set_errno(sess(me->session_), EAGAIN);
    return -1;
  }
  std::size_t n = std::min(avail, len);
  std::copy_n(me->in_.begin() + static_cast<std::ptrdiff_t>(me->in_pos_), n,
              static_cast<std::uint8_t*>(data));
  me->in_pos_ += n;
  if (me->in_pos_ == me->in_.size()) {
    me->in_.clear();
    me->in_pos_ = 0;
  }
  return static_cast<long>(n);
}

// Called by GnuTLS on whichever thread drives the handshake (always the socket's executor
// here). The key is recorded before it is compared with the pin, so that a refused handshake
// still tells the dialer which key the node presented.
int Session::verify(void* gs) {
  auto s = sess(gs);
  auto* me = static_cast<Session*>(gnutls_session_get_ptr(s));
  unsigned count = 0;
  const gnutls_datum_t* peers = gnutls_certificate_get_peers(s, &count);
  std::vector<std::span<const std::uint8_t>> entries;
  for (unsigned i = 0; peers != nullptr && i < count; ++i)
    entries.emplace_back(peers[i].data, peers[i].size);
  me->verify_failure =
      check_presented(gnutls_certificate_type_get2(s, GNUTLS_CTYPE_SERVER) == GNUTLS_CRT_RAWPK,
                      entries, me->config->pin(), *me->config->seen());
  return me->verify_failure == VerifyFailure::None ? 0 : -1;
}

asio::awaitable<error_code> Session::flush() {
  auto self = shared_from_this();
  for (;;) {
    if (write_error_) co_return write_error_;
    if (flushing_) {
      co_await flush_done_.async_wait(use_tuple);
      continue;
    }
    if (out_.empty()) co_return error_code{};
    flushing_ = true;
    writing_.swap(out_);
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(writing_),
                                              use_tuple);
    writing_.clear();
    flushing_ = false;
    if (ec) write_error_ = ec;
    flush_done_.cancel();
  }
}

asio::awaitable<error_code> Session::fill() {
  auto self = shared_from_this();
  if (read_wait) {
    error_code aec;
    if (socket.available(aec) == 0) read_wait();
  }
  std::size_t old = in_.size();
  in_.resize(old + kReadChunk);
  auto [ec, n] = co_await socket.async_read_some(asio::buffer(in_.data() + old, kReadChunk),
                                                 use_tuple);
  in_.resize(old + n);
  if (ec == asio::error::eof) {
    eof_ = true;
    co_return error_code{};
  }
  co_return ec;
}

asio::awaitable<error_code> Session::handshake() {
  auto self = shared_from_this();
  for (;;) {
    int rc = gnutls_handshake(sess(session_));
    error_code fec = co_await flush();  // also delivers a fatal alert to the node
    if (rc == 0) co_return fec;
    if (!retry(rc)) co_return make_error(rc);
    if (fec) co_return fec;
    if (auto ec = co_await fill()) co_return ec;
  }
}

asio::awaitable<std::pair<error_code, std::size_t>> Session::read_some(asio::mutable_buffer buf) {
  auto self = shared_from_this();
  if (buf.size() == 0) co_return std::pair{error_code{}, std::size_t{0}};
  for (;;) {
    ssize_t rc = gnutls_record_recv(sess(session_), buf.data(), buf.size());
    if (!out_.empty()) co_await flush();  // a key update or alert the read produced
    if (rc > 0) co_return std::pair{error_code{}, static_cast<std::size_t>(rc)};
    if (rc == 0) co_return std::pair{error_code(asio::error::eof), std::size_t{0}};
    if (!retry(rc)) co_return std::pair{make_error(static_cast<int>(rc)), std::size_t{0}};
    if (auto ec = co_await fill()) co_return std::pair{ec, std::size_t{0}};
  }
}

asio::awaitable<std::pair<error_code, std::size_t>> Session::write_some(asio::const_buffer buf) {
  auto self = shared_from_this();
  if (write_error_) co_return std::pair{write_error_, std::size_t{0}};
  if (buf.size() == 0) co_return std::pair{error_code{}, std::size_t{0}};
  std::size_t len = std::min(buf.size(), kMaxRecord);
  ssize_t rc;
  do {
    rc = gnutls_record_send(sess(session_), buf.data(), len);
  } while (retry(rc));
  if (rc < 0) co_return std::pair{make_error(static_cast<int>(rc)), std::size_t{0}};
  if (auto ec = co_await flush()) co_return std::pair{ec, std::size_t{0}};
  co_return std::pair{error_code{}, static_cast<std::size_t>(rc)};
}

asio::awaitable<error_code> Session::shutdown() {
  auto self = shared_from_this();
  int rc;
  do {
    rc = gnutls_bye(sess(session_), GNUTLS_SHUT_WR);
  } while (retry(rc));
  error_code fec = co_await flush();
  if (rc < 0) co_return make_error(rc);
  co_return fec;
}

std::optional<std::string> Session::negotiated_alpn() const {
  gnutls_datum_t proto{};
  if (gnutls_alpn_get_selected_protocol(sess(session_), &proto) < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(proto.data), proto.size);
}

Expected<RpkClientStream> RpkClientStream::create(asio::ip::tcp::socket socket,
                                                  std::shared_ptr<const ClientConfig> config) {
  auto s = std::make_shared<Session>(std::move(socket), std::move(config));
  if (auto st = s->init(); !st) return unexpected(st.error());
  return RpkClientStream(std::move(s));
}

namespace {

using Sized = std::pair<error_code, std::size_t>;

// The caller's handler of one operation: a handshake's or a shutdown's, or a read's or a
// write's. One type for all four, so that launch() below runs and completes each of them.
struct Completion {
  asio::any_completion_handler<void(error_code)> plain;
  asio::any_completion_handler<void(error_code, std::size_t)> sized;

  void operator()(Sized r) {
    if (plain) {
      std::move(plain)(r.first);
    } else {
      std::move(sized)(r.first, r.second);
    }
  }
};

asio::awaitable<Sized> without_size(asio::awaitable<error_code> op) {
  co_return Sized{co_await std::move(op), 0};
}

// Runs `op`, one of the session's coroutines, on the socket's executor and completes
// `handler` on its own associated executor. Cancelling the caller's operation cancels the
// socket I/O it waits on. The request runs on the socket's executor like every other
// operation on it, and only while this operation still runs there.
void launch(Completion handler, asio::any_completion_executor handler_ex, asio::cancellation_slot slot,
            std::shared_ptr<Session> s, asio::awaitable<Sized> op) {
  auto ex = s->socket.get_executor();
  auto done = std::make_shared<bool>(false);
  if (slot.is_connected()) {
    slot.assign([weak = std::weak_ptr<Session>(s), ex, done](asio::cancellation_type) {
      asio::dispatch(ex, [weak, done] {
        auto live = weak.lock();
        if (!live || *done) return;
        error_code ignored;
        live->socket.cancel(ignored);
      });
    });
  }
  // Runs on the socket's executor; holds the session while its coroutine runs.
  auto run = [](asio::awaitable<Sized> op, std::shared_ptr<Session>, std::shared_ptr<bool> done)
      -> asio::awaitable<Sized> {
    auto r = co_await std::move(op);
    *done = true;
    co_return r;
  };
  asio::co_spawn(ex, run(std::move(op), s, done),
                 asio::bind_executor(handler_ex, [h = std::move(handler)](std::exception_ptr e, Sized result) mutable {
                   if (e) std::rethrow_exception(e);
                   h(result);
                 }));
}

template <class Handler>
asio::any_completion_executor handler_executor(const Handler& handler, const std::shared_ptr<Session>& s) {
  return asio::get_associated_executor(handler, s->socket.get_executor());
}

}  // namespace

void RpkClientStream::Start::operator()(asio::any_completion_handler<void(error_code)> handler,
                                        std::shared_ptr<Session> s) const {
  auto body = op == Op::Handshake ? s->handshake() : s->shutdown();
  auto ex = handler_executor(handler, s);
  auto slot = asio::get_associated_cancellation_slot(handler);
  launch(Completion{std::move(handler), {}}, std::move(ex), slot, std::move(s), without_size(std::move(body)));
}

void RpkClientStream::StartRead::operator()(asio::any_completion_handler<void(error_code, std::size_t)> handler,
                                            std::shared_ptr<Session> s, asio::mutable_buffer buffer) const {
  auto body = s->read_some(buffer);
  auto ex = handler_executor(handler, s);
  auto slot = asio::get_associated_cancellation_slot(handler);
  launch(Completion{{}, std::move(handler)}, std::move(ex), slot, std::move(s), std::move(body));
}

void RpkClientStream::StartWrite::operator()(asio::any_completion_handler<void(error_code, std::size_t)> handler,
                                             std::shared_ptr<Session> s, asio::const_buffer buffer) const {
  auto body = s->write_some(buffer);
  auto ex = handler_executor(handler, s);
  auto slot = asio::get_associated_cancellation_slot(handler);
  launch(Completion{{}, std::move(handler)}, std::move(ex), slot, std::move(s), std::move(body));
}

void teardown(boost::beast::role_type, RpkClientStream& stream, error_code& ec) {
  // Only reached by Beast's synchronous close, which this client never uses.
  stream.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  stream.lowest_layer().close(ec);
}

}  // namespace marnox::util::tls
