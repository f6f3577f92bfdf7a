// Route attempts, the authentication handshake and the route race of a connect.
#include "marnox/app/handshake.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <set>
#include <unordered_map>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/util/ws_dial.hpp"
#include "marnox/app/link_streams.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/util/http.hpp"
#include "marnox/util/proofs.hpp"
#include "marnox/util/run_on.hpp"
#include "marnox/util/version.hpp"
#include "marnox/protocol/connection.hpp"
#include "route_outcomes.hpp"

namespace marnox::app::ws {

namespace {

namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Pong counter, one per application state (kept in its room).
struct PongCount {
  std::atomic<std::uint64_t> n{0};
};

// ---------------------------------------------------------------------------------------
// Handshake messages. The identity step and the auth step differ only in their texts.
struct MessageTexts {
  const char* encode_failed;  // null: the writer's error passes through
  const char* send_failed;
  const char* invalid;
  const char* transport;  // "{}" filled with the error, or a context sentence
  bool transport_inline;
};
constexpr MessageTexts kIdentityTexts{"failed to encode a handshake message",
                                      "websocket send failed during the handshake",
                                      "invalid server message during the handshake",
                                      "websocket error during the handshake", false};
constexpr MessageTexts kAuthTexts{nullptr, "websocket send error", "invalid server message", "websocket error: {}",
                                  true};

Task<Expected<Unit, ConnectError>> send_message(WsWriteHalf& out, const protocol::ClientMessage& msg,
                                                const MessageTexts& t) {
  auto text = protocol::encode_client_message(msg);
  if (!text) {
    if (t.encode_failed) co_return unexpected(ConnectError::other(t.encode_failed, {text.error()}));
    co_return unexpected(ConnectError::other(text.error()));
  }
  auto sent = co_await out.send(OutgoingMessage::text(std::move(*text)));
  if (!sent) co_return unexpected(ConnectError::other(t.send_failed, {sent.error()}));
  co_return Unit{};
}

// The next JSON message; none when the link closed. Pings, pongs and binary frames are
// passed over: only a text frame decides a step.
Task<Expected<std::optional<protocol::ServerMessage>, ConnectError>> recv_message(MessageStream& in,
                                                                                 const MessageTexts& t) {
  using R = Expected<std::optional<protocol::ServerMessage>, ConnectError>;
  for (;;) {
    auto item = co_await in.next();
    if (!item) co_return R(std::nullopt);
    if (!item->has_value()) {
      if (t.transport_inline) co_return unexpected(ConnectError::other(fmt::format(fmt::runtime(t.transport), item->error())));
      co_return unexpected(ConnectError::other(t.transport, {item->error()}));
    }
    auto& m = **item;
    switch (m.kind) {
      case InboundMessage::Kind::Close:
        co_return R(std::nullopt);
      case InboundMessage::Kind::Text: {
        auto decoded = protocol::decode_server_message(m.data);
        if (!decoded) co_return unexpected(ConnectError::other(t.invalid, {decoded.error().what()}));
        co_return R(std::optional<protocol::ServerMessage>(std::move(*decoded)));
      }
      default:
        break;
    }
  }
}

ConnectError from_dial(const util::ws_dial::DialError& e) {
  ConnectError out;
  out.kind = e.kind == util::ws_dial::DialError::Kind::IdentityMismatch ? ConnectError::Kind::IdentityMismatch
                                                                        : ConnectError::Kind::Other;
  out.message = e.message;
  out.causes = e.causes;
  return out;
}

// ---------------------------------------------------------------------------------------
// How long a close may wait for the node's close reply and the end of the stream.
constexpr auto kCloseTimeout = std::chrono::seconds(5);
constexpr const char* kCloseUnanswered = "the node did not end the link within 5 s of the close";

// The write half of a dialed WebSocket. Every write runs on the link's strand, which the
// read half shares.
template <class WebSocket>
class BeastWriteHalf : public WsWriteHalf {
 public:
  explicit BeastWriteHalf(std::shared_ptr<WebSocket> ws) : ws_(std::move(ws)) {}

 private:
  // Whichever task writes the link (the handshake, then the link's writer).
  Task<Status<>> send_impl(OutgoingMessage msg) override {
    asio::any_io_executor link = ws_->get_executor();
    auto writing = write(ws_, std::move(msg));
    // The link's writer runs on the link's thread and writes there itself; its abort is
    // emitted on that thread too.
    if (util::running_in(link)) co_return co_await std::move(writing);
    // Elsewhere (the handshake, on the worker pool) the write is handed to the link's
    // thread, and a caller that gives up (a time-out, an abort) has its cancellation
    // delivered there, never into a write that already finished.
    co_return co_await util::run_on(link, std::move(writing));
  }

  // Runs on the link's thread.
  static Task<Status<>> write(std::shared_ptr<WebSocket> ws, OutgoingMessage m) {
    boost::system::error_code ec;
    switch (m.kind) {
      case OutgoingMessage::Kind::Text:
      case OutgoingMessage::Kind::Binary: {
        ws->text(m.kind == OutgoingMessage::Kind::Text);
        auto [e, n] = co_await ws->async_write(asio::buffer(m.data), use_tuple);
        ec = e;
        break;
      }
      case OutgoingMessage::Kind::Ping:
      case OutgoingMessage::Kind::Pong: {
        websocket::ping_data payload;
        payload.assign(m.data.data(), std::min(m.data.size(), payload.max_size()));
        auto [e] = m.kind == OutgoingMessage::Kind::Ping
                       ? co_await ws->async_ping(payload, use_tuple)
                       : co_await ws->async_pong(payload, use_tuple);
        ec = e;
        break;
      }
      case OutgoingMessage::Kind::Close: {
        // A close waits for the node's close frame and then the end of the stream. Beast can
        // park it for good: a read that starts with the node's close frame already buffered
        // defers itself once, holding the read lock, when a control callback is set; a close
        // written in that window waits for the read lock, the read for the close's write
        // lock, and neither wakes. Pongs no longer matter once we close, so the callback goes
        // first. A node that went silent is the bound's job: past it the close is cancelled
        // (Beast then drops the socket) and the socket closed.
        ws->control_callback();
        SteadyTimer timer(ws->get_executor(), kCloseTimeout);
        auto closing = ws->async_close(websocket::close_code::normal, use_tuple);
        auto r = co_await before(std::move(closing), timer);
        if (r) {
          ec = std::get<0>(*r);
          break;
        }
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(*ws).close(ignored);
        co_return Status<>(unexpected(std::string(kCloseUnanswered)));
      }
    }
    // The WebSocket hands the end of the link to the first operation that meets it and
    // "aborted" to every later one: a write whose bytes left while the read half met the
    // node's close says so, not that it was cancelled.
    if (ec == asio::error::operation_aborted && !ws->is_open()) co_return Status<>(unexpected(std::string(kLinkEnded)));
    if (ec) co_return Status<>(unexpected(ec.message()));
    co_return Status<>(Unit{});
  }

  std::shared_ptr<WebSocket> ws_;
};

template <class WebSocket>
LinkHalves halves_of(std::unique_ptr<WebSocket> ws) {
  std::shared_ptr<WebSocket> shared(std::move(ws));
  LinkHalves h;
  h.executor = shared->get_executor();
  h.out = std::make_unique<BeastWriteHalf<WebSocket>>(shared);
  h.in = beast_read_half(shared);
  return h;
}

std::string older_node_text(std::string_view version) {
  return fmt::format("This node runs Marnox {}, older than this app. Update the node or connect over the Marnox Tunnel.",
                     version);
}

Task<Expected<AuthedLink, ConnectError>> run_direct_attempt(DialFn dial, HandshakeTimeouts timeouts,
                                                            std::string address, std::optional<std::string> pin,
                                                            std::string token,
                                                            std::optional<std::string> client_name) {
  auto hp = parse_host_port(address);
  if (!hp) co_return unexpected(ConnectError::other("invalid address format"));
  auto key = util::identity::parse_pin(pin ? std::optional<std::string_view>(*pin) : std::nullopt);
  co_return co_await connect_and_auth_with(dial, hp->host, hp->port, false, key, std::move(token),
                                           std::move(client_name), timeouts);
}

// ---------------------------------------------------------------------------------------
// Race

struct RouteOutcome {
  std::string label;
  bool preferred = false;
  // None: the task ended without an outcome (it threw).
  std::optional<Expected<AuthedLink, ConnectError>> result;
};
using OutcomeQueue = RouteOutcomes<RouteOutcome>;

using AttemptThunk = std::function<Task<Expected<AuthedLink, ConnectError>>()>;

// Runs as its own task on the run time's pool.
Task<void> route_task(std::shared_ptr<OutcomeQueue> outcomes, AttemptThunk attempt, std::string label, bool fallback,
                      Clock::duration delay, std::shared_ptr<ReleaseSignal> release, Clock::duration hold) {
  auto out = std::make_shared<RouteOutcome>();
  out->label = std::move(label);
  out->preferred = !fallback;
  // The attempt is the caller's code: one that throws, or unwinds at the race's abort,
  // counts as ending without an outcome rather than taking the race down with it.
  try {
    if (co_await wait_for_turn(delay, release, fallback, hold)) out->result.emplace(co_await attempt());
  } catch (...) {
    out->result.reset();
  }
  outcomes->push(std::move(out));
}

// Aborts every route task still running when the race ends, however it ends.
struct TaskGroup {
  std::vector<TaskHandle> tasks;
  ~TaskGroup() {
    for (auto& t : tasks) t.abort();
  }
};

std::int64_t ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string combine(const std::vector<std::string>& failures, const std::optional<IdentityChanged>& refusal) {
  std::string list;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i) list += "\n";
    list += "  - " + failures[i];
  }
  if (refusal) return fmt::format("{}\nTried:\n{}", refusal->text(), list);
  return fmt::format("failed to connect to any cluster node.\nTried:\n{}", list);
}

}  // namespace

const char* route_debug(ConnectRoute r) {
  switch (r) {
    case ConnectRoute::Plain: return "Plain";
    case ConnectRoute::Tls: return "Tls";
    case ConnectRoute::Tunnel: return "Tunnel";
  }
  return "Plain";
}

void count_pong(AppState& state) { state.room<PongCount>().n.fetch_add(1); }
std::uint64_t pong_count(const AppState& state) { return state.room<PongCount>().n.load(); }

std::optional<util::host::HostPort> parse_host_port(std::string_view address) {
  auto hp = util::host::parse_host_port(address);
  if (!hp) return hp;
  if (!hp->host.starts_with('[') && hp->host.find(':') != std::string::npos) return std::nullopt;
  return hp;
}

std::string IdentityChanged::text() const {
  return util::identity::identity_changed_text(address, expected, presented);
}

ConnectError ConnectError::other(std::string message, std::vector<std::string> causes) {
  ConnectError e;
  e.message = std::move(message);
  e.causes = std::move(causes);
  return e;
}

std::string ConnectError::full_text() const {
  std::string out = message;
  for (auto& c : causes) out += ": " + c;
  return out;
}

Task<Expected<std::string, ConnectError>> prove_identity(MessageStream& in, WsWriteHalf& out, std::string_view token,
                                                         const Key& presented) {
  if (token.empty()) co_return unexpected(ConnectError::other("cannot verify a node identity with an empty token"));
  auto nonce = util::proofs::random_nonce();
  if (!nonce) co_return unexpected(ConnectError::other(nonce.error()));
  protocol::ClientMessage ask{protocol::client::ProveIdentity{util::proofs::nonce_hex(*nonce)}};
  if (auto s = co_await send_message(out, ask, kIdentityTexts); !s) co_return unexpected(s.error());
  auto reply = co_await recv_message(in, kIdentityTexts);
  if (!reply) co_return unexpected(reply.error());
  if (!*reply) co_return unexpected(ConnectError::other("the node closed the connection during the handshake"));
  auto unverified = [] {
    ConnectError e = ConnectError::other(kIdentityUnverifiedText);
    e.kind = ConnectError::Kind::IdentityUnverified;
    return e;
  };
  auto* proof = protocol::get_if<protocol::server::IdentityProof>(**reply);
  if (!proof) co_return unexpected(unverified());
  const auto expected = util::proofs::identity_proof(token, presented, *nonce);
  if (!expected) co_return unexpected(ConnectError::other("cannot compute the identity proof", {expected.error()}));
  // Both comparisons always run, so the time taken does not tell which slot matched.
  const bool node_ok = util::proofs::tags_match(proof->node_proof, *expected);
  const bool cluster_ok = proof->cluster_proof && util::proofs::tags_match(*proof->cluster_proof, *expected);
  if (!(node_ok | cluster_ok)) co_return unexpected(unverified());
  co_return proof->node_id;
}

Task<Expected<AuthInfo, ConnectError>> authenticate(MessageStream& in, WsWriteHalf& out, HandshakeInput input) {
  const auto& P = input.presented;
  const auto& E = input.expected;
  const bool needs_proof = P && (!E || *E != *P);
  const bool changed = needs_proof && E.has_value();
  if (needs_proof) {
    auto step = co_await within(prove_identity(in, out, input.token, *P), input.timeouts.identity);
    if (!step) co_return unexpected(ConnectError::other("timed out waiting for the node's identity proof"));
    if (!*step) {
      auto err = std::move(step->error());
      if (changed && err.kind == ConnectError::Kind::IdentityUnverified) {
        IdentityChanged ic{input.label, *E, *P};
        ConnectError e = ConnectError::other(ic.text());
        e.kind = ConnectError::Kind::IdentityChanged;
        e.changed = std::move(ic);
        co_return unexpected(std::move(e));
      }
      co_return unexpected(std::move(err));
    }
  }

  protocol::client::Auth auth;
  auth.token = input.token;
  auth.client_name = input.client_name;
  auth.prefer_leader = false;
  auth.client_kind = protocol::app_client_kind();
  auto sent = co_await within(send_message(out, protocol::ClientMessage{std::move(auth)}, kAuthTexts),
                              input.timeouts.auth_send);
  if (!sent) co_return unexpected(ConnectError::other("auth send timed out"));
  if (!*sent) co_return unexpected(std::move(sent->error()));

  auto reply = co_await within(recv_message(in, kAuthTexts), input.timeouts.auth_read);
  if (!reply) co_return unexpected(ConnectError::other("timed out waiting for auth result"));
  if (!*reply) co_return unexpected(std::move(reply->error()));
  if (!**reply) co_return unexpected(ConnectError::other("connection closed before auth result"));
  auto* result = protocol::get_if<protocol::server::AuthResult>(***reply);
  if (!result) co_return unexpected(ConnectError::other("unexpected server response to Auth"));
  if (!result->success)
    co_return unexpected(ConnectError::other(fmt::format("authentication failed: {}", result->message.value_or("unknown"))));

  AuthInfo info;
  info.daemon_version = result->daemon_version;
  info.platform = result->platform;
  info.cluster_token = result->cluster_token;
  info.connection_id = result->connection_id;
  if (P) info.identity = util::identity::identity_hex(*P);
  info.identity_changed = changed;
  info.route = input.route;
  co_return info;
}

LinkHalves split_link(util::ws_dial::Dialed dialed) {
  return std::visit([](auto& ws) { return halves_of(std::move(ws)); }, dialed.ws);
}

DialFn default_dial() {
  return [](std::string host, std::uint16_t port, bool force_tls, std::optional<Key> pin) {
    return util::ws_dial::open_ws(std::move(host), port, force_tls, pin);
  };
}

Task<ConnectError> explain_dial_failure(const std::string& host, std::uint16_t port, bool force_tls,
                                        const util::ws_dial::DialError& error) {
  if (!util::host::uses_tls(host, force_tls)) co_return from_dial(error);
  auto probe = co_await util::http::probe_identify(util::host::route_label(host, port), std::chrono::seconds(3));
  if (!probe) co_return ConnectError::other(fmt::format("Not a Marnox node or unreachable. ({})", error.full_text()));
  if (!probe->identity || !util::identity::parse_identity_hex(*probe->identity))
    co_return ConnectError::other(older_node_text(probe->version));
  auto order = util::version::compare_release_versions(probe->version, util::version::kClientVersion);
  if (order && *order == std::strong_ordering::less) co_return ConnectError::other(older_node_text(probe->version));
  co_return from_dial(error);
}

Task<Expected<AuthedLink, ConnectError>> connect_and_auth_with(const DialFn& dial, std::string host,
                                                              std::uint16_t port, bool force_tls,
                                                              std::optional<Key> pin, std::string token,
                                                              std::optional<std::string> client_name,
                                                              HandshakeTimeouts timeouts) {
  auto dialed = co_await dial(host, port, force_tls, pin);
  if (!dialed) {
    if (dialed.error().kind != util::ws_dial::DialError::Kind::IdentityMismatch)
      co_return unexpected(co_await explain_dial_failure(host, port, force_tls, dialed.error()));
    app_log::info(kClientLogTarget, fmt::format("ws: {}:{} presented a new identity; verifying it before sending the token",
                                                host, port));
    // Safe to accept any key now: the handshake makes the node prove the token before it
    // is sent.
    dialed = co_await dial(host, port, force_tls, std::nullopt);
    if (!dialed) co_return unexpected(from_dial(dialed.error()));
  }
  auto presented = dialed->presented;
  auto halves = split_link(std::move(*dialed));
  HandshakeInput input;
  input.token = std::move(token);
  input.client_name = std::move(client_name);
  input.label = util::host::route_label(host, port);
  input.presented = presented;
  input.expected = pin;
  input.route = presented ? ConnectRoute::Tls : ConnectRoute::Plain;
  input.timeouts = timeouts;
  auto info = co_await authenticate(*halves.in, *halves.out, std::move(input));
  if (!info) co_return unexpected(std::move(info.error()));
  co_return AuthedLink{std::move(halves.in), std::move(halves.out), halves.executor, std::move(*info)};
}

std::vector<Clock::duration> start_delays(std::size_t tunnel_routes, std::size_t direct_routes,
                                          const RaceTimings& timings) {
  std::vector<Clock::duration> out;
  const auto offset = tunnel_routes ? timings.tunnel_offset : Clock::duration::zero();
  std::size_t k = 0;
  for (std::size_t i = 0; i < tunnel_routes; ++i, ++k) out.push_back(timings.stagger * static_cast<long>(k));
  for (std::size_t i = 0; i < direct_routes; ++i, ++k) out.push_back(timings.stagger * static_cast<long>(k) + offset);
  return out;
}

ReleaseSignal::ReleaseSignal(const asio::any_io_executor& ex) : released_(ex) {}

ReleaseSignal::~ReleaseSignal() = default;

void ReleaseSignal::set() { released_.close(); }

bool ReleaseSignal::is_set() const { return !released_.is_open(); }

Task<void> ReleaseSignal::wait(Clock::duration hold) {
  if (is_set()) co_return;
  // Ends with the channel's close (the flag set) or when the hold has passed.
  auto released = within(released_.async_receive(), hold);
  (void)co_await std::move(released);
}

Task<bool> wait_for_turn(Clock::duration delay, std::shared_ptr<ReleaseSignal> release, bool fallback,
                         Clock::duration hold) {
  if (fallback) co_await release->wait(hold);
  release.reset();
  if (delay > Clock::duration::zero()) {
    SteadyTimer t(co_await asio::this_coro::executor, delay);
    auto [ec] = co_await t.async_wait();
    if (ec) co_return false;
  }
  co_return true;
}

DirectAttempt direct_attempt(DialFn dial, HandshakeTimeouts timeouts) {
  return [dial = std::move(dial), timeouts](std::string address, std::optional<std::string> pin, std::string token,
                                            std::optional<std::string> client_name) {
    return run_direct_attempt(dial, timeouts, std::move(address), std::move(pin), std::move(token),
                              std::move(client_name));
  };
}

Task<Expected<RaceWinner, std::string>> try_connect_any_with(std::vector<Candidate> candidates, std::string token,
                                                            std::optional<std::string> client_name,
                                                            DirectAttempt attempt, RaceTimings timings,
                                                            TunnelAttempt tunnel_attempt) {
  auto ex = co_await asio::this_coro::executor;
  std::vector<std::string> failures;
  std::vector<Candidate> direct;
  std::vector<Candidate> tunnels;
  std::set<std::string> seen;
  for (auto& c : candidates) {
    if (c.tunnel) {
      if (!seen.insert("pilk:" + c.address).second) continue;
      tunnels.push_back(std::move(c));
      continue;
    }
    auto hp = parse_host_port(c.address);
    if (!hp) {
      failures.push_back(fmt::format("{}: invalid address format", c.address));
      continue;
    }
    // The first candidate of a route decides its pin and fallback flag.
    if (!seen.insert(util::host::route_label(hp->host, hp->port)).second) continue;
    direct.push_back(std::move(c));
  }
  // Tunnel routes start first, ahead of the direct ones.
  const std::size_t tunnel_jobs = tunnels.size();
  auto delays = start_delays(tunnel_jobs, direct.size(), timings);

  std::size_t preferred_remaining = 0;
  for (auto& d : tunnels)
    if (!d.fallback) ++preferred_remaining;
  for (auto& d : direct)
    if (!d.fallback) ++preferred_remaining;
  auto release = std::make_shared<ReleaseSignal>(ex);
  if (preferred_remaining == 0) release->set();

  const std::size_t jobs = tunnel_jobs + direct.size();
  auto outcomes = std::make_shared<OutcomeQueue>(ex, jobs);
  TaskGroup group;
  for (std::size_t i = 0; i < tunnel_jobs; ++i) {
    auto& d = tunnels[i];
    AttemptThunk thunk = [=]() -> Task<Expected<AuthedLink, ConnectError>> {
      if (!tunnel_attempt) co_return unexpected(ConnectError::other("tunnel connect failed", {"no tunnel transport"}));
      co_return co_await tunnel_attempt(d.address, d.relay_url, d.pin, token, client_name);
    };
    group.tasks.push_back(spawn_task(Runtime::get().executor(), route_task(outcomes, thunk, "pilk:" + d.address, d.fallback,
                                                                           delays[i], release, timings.fallback_hold)));
  }
  for (std::size_t i = 0; i < direct.size(); ++i) {
    auto& d = direct[i];
    AttemptThunk thunk = [=] { return attempt(d.address, d.pin, token, client_name); };
    group.tasks.push_back(spawn_task(Runtime::get().executor(), route_task(outcomes, thunk, d.address, d.fallback,
                                                                           delays[tunnel_jobs + i], release,
                                                                           timings.fallback_hold)));
  }
  const auto start = Clock::now();
  const auto deadline = Clock::now() + timings.deadline;
  std::optional<IdentityChanged> refusal;
  for (std::size_t left = jobs; left > 0; --left) {
    auto arrival = outcomes->next(deadline);
    auto out = co_await std::move(arrival);
    if (!out) {
      for (auto& t : group.tasks) t.abort();
      failures.push_back(fmt::format("connection race timed out after {}s",
                                     std::chrono::duration_cast<std::chrono::seconds>(timings.deadline).count()));
      break;
    }
    const auto elapsed = ms_since(start);
    if (!out->result) {
      // A route that ended without an outcome still no longer holds the fallbacks back.
      if (out->preferred && --preferred_remaining == 0) release->set();
      continue;
    }
    if (out->result->has_value()) {
      RaceWinner w{out->label, std::move(out->result->value())};
      app_log::info(kClientLogTarget, "connect race won",
                    {{"address", w.label},
                     {"pinned", out->preferred ? "true" : "false"},
                     {"elapsed_ms", std::to_string(elapsed)},
                     {"route", route_debug(w.link.info.route)}});
      for (auto& t : group.tasks) t.abort();
      if (refusal)
        app_log::warn(kClientLogTarget, "connected over another route after one refused a changed node identity",
                      {{"address", w.label}, {"refused", refusal->address}});
      w.link.info.identity_refusal = refusal;
      co_return w;
    }
    auto& err = out->result->error();
    app_log::info(kClientLogTarget, "connect route failed",
                  {{"address", out->label},
                   {"pinned", out->preferred ? "true" : "false"},
                   {"elapsed_ms", std::to_string(elapsed)},
                   {"error", err.message}});
    if (!refusal && err.kind == ConnectError::Kind::IdentityChanged && err.changed) refusal = err.changed;
    failures.push_back(fmt::format("{}: {} (after {}ms)", out->label, err.message, elapsed));
    if (out->preferred && --preferred_remaining == 0) release->set();
  }
  co_return unexpected(combine(failures, refusal));
}

Task<Expected<RaceWinner, std::string>> try_connect_any(std::vector<Candidate> candidates, std::string token,
                                                       std::optional<std::string> client_name) {
  const RaceTimings timings;
  co_return co_await try_connect_any_with(std::move(candidates), std::move(token), std::move(client_name),
                                          direct_attempt(), timings, tunnel_attempt());
}

}  // namespace marnox::app::ws
