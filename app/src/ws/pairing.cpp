// The pairing exchange and the pairing race.
#include "marnox/app/ws_pairing.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/util/ws_dial.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/util/pairing.hpp"
#include "marnox/util/pairing_kinds.hpp"
#include "marnox/util/proofs.hpp"
#include "marnox/util/text.hpp"
#include "marnox/tunnel/endpoint.hpp"
#include "marnox/protocol/connection.hpp"
#include "route_outcomes.hpp"

namespace marnox::app::ws {

namespace {

using Clock = std::chrono::steady_clock;

ConnectError plain(std::string message, std::vector<std::string> causes = {}) {
  return ConnectError::other(std::move(message), std::move(causes));
}

Task<Expected<Unit, ConnectError>> send(WsWriteHalf& out, const protocol::ClientMessage& msg) {
  auto text = protocol::encode_client_message(msg);
  if (!text) co_return unexpected(plain("failed to encode a handshake message", {text.error()}));
  auto sent = co_await out.send(OutgoingMessage::text(std::move(*text)));
  if (!sent) co_return unexpected(plain("websocket send failed during the handshake", {sent.error()}));
  co_return Unit{};
}

// The next JSON message. Pings, pongs and binary frames are passed over; a close, the end
// of the link and anything that does not decode end the exchange.
Task<Expected<protocol::ServerMessage, ConnectError>> recv(MessageStream& in) {
  for (;;) {
    auto item = co_await in.next();
    if (!item) co_return unexpected(plain("the node closed the connection during the handshake"));
    if (!item->has_value()) co_return unexpected(plain("websocket error during the handshake", {item->error()}));
    auto& m = **item;
    if (m.kind == InboundMessage::Kind::Close)
      co_return unexpected(plain("the node closed the connection during the handshake"));
    if (m.kind != InboundMessage::Kind::Text) continue;
    auto decoded = protocol::decode_server_message(m.data);
    if (!decoded) co_return unexpected(plain("invalid server message during the handshake", {decoded.error().what()}));
    co_return std::move(*decoded);
  }
}

ConnectError rejected(const protocol::server::PairResult& r) {
  if (!r.failure) return plain("the node refused pairing without a reason");
  return plain(util::pairing::failure_text(*r.failure));
}

std::string unexpected_reply(std::string_view step, const protocol::ServerMessage& m) {
  return fmt::format("unexpected '{}' reply {}", protocol::server_message_tag(m), step);
}

// PBKDF2 as one job on the blocking pool. Waiting for it can be abandoned (a time-out of
// the caller): the job is not interrupted and its result is dropped when it finishes.
Task<Expected<util::pairing::Verifier, ConnectError>> derive_on_blocking_pool(std::string input,
                                                                              util::pairing::Salt salt,
                                                                              std::uint32_t iterations) {
  // The job's one result through a one-shot reply; the job keeps its sender and may outlive
  // the wait.
  auto [tx, rx] = make_oneshot<Expected<util::pairing::Verifier>>(co_await asio::this_coro::executor);
  // Runs on a thread of the blocking pool.
  asio::post(Runtime::get().blocking_pool(),
             [tx = std::move(tx), input = std::move(input), salt, iterations]() mutable {
               try {
                 tx.send(util::pairing::derive_verifier(input, salt, iterations));
               } catch (...) {
                 // The sender dropped unsent tells the waiter the job itself failed.
               }
             });
  // No time-out of its own: the caller's abandons the wait.
  auto receiving = rx.recv(std::chrono::steady_clock::duration::max());
  auto r = co_await std::move(receiving);
  if (!r) co_return unexpected(plain("pairing key derivation task failed", {"the job failed"}));
  if (!*r) co_return unexpected(plain(r->error()));
  co_return std::move(**r);
}

}  // namespace

Task<Expected<PairOutcome, ConnectError>> pair(std::optional<std::string> client_name,
                                               std::optional<protocol::ClientKind> client_kind, MessageStream& in,
                                               WsWriteHalf& out, std::string secret, Key node_key) {
  if (util::text::trim(secret).empty())
    co_return unexpected(plain("enter the node's pairing code or password"));
  auto client_nonce = util::proofs::random_nonce();
  if (!client_nonce) co_return unexpected(plain(client_nonce.error()));

  protocol::client::PairStart start;
  start.client_nonce = util::proofs::nonce_hex(*client_nonce);
  start.client_name = std::move(client_name);
  start.client_kind = std::move(client_kind);
  if (auto s = co_await send(out, protocol::ClientMessage{std::move(start)}); !s) co_return unexpected(s.error());

  auto first = co_await recv(in);
  if (!first) co_return unexpected(first.error());
  if (auto* r = protocol::get_if<protocol::server::PairResult>(*first); r && !r->success)
    co_return unexpected(rejected(*r));
  auto* challenge = protocol::get_if<protocol::server::PairChallenge>(*first);
  if (!challenge) co_return unexpected(plain(unexpected_reply("to a pairing request", *first)));

  // Everything the node asks for is checked before any derivation work is spent on it.
  auto salt = util::client_auth::parse_salt(challenge->salt);
  if (!salt) co_return unexpected(plain(salt.error()));
  auto server_nonce = util::proofs::parse_nonce_hex(challenge->server_nonce);
  if (!server_nonce) co_return unexpected(plain(server_nonce.error()));
  if (auto ok = util::pairing::check_challenge_iterations(challenge->iterations); !ok)
    co_return unexpected(plain(ok.error()));
  const bool custom = util::pairing::is_custom(challenge->kind);
  auto input = util::pairing::kdf_input(custom, secret);
  if (!input)
    co_return unexpected(plain(custom ? "the node expects its custom pairing password"
                                      : "the node expects a generated pairing code",
                               {input.error()}));

  auto derived = co_await derive_on_blocking_pool(std::move(*input), *salt, challenge->iterations);
  if (!derived) co_return unexpected(std::move(derived.error()));
  const util::pairing::Verifier& verifier = *derived;

  auto client_proof = util::proofs::pair_client_proof(verifier, node_key, *client_nonce, *server_nonce);
  if (!client_proof) co_return unexpected(plain("cannot compute the pairing proof", {client_proof.error()}));
  protocol::client::PairProof proof{std::move(*client_proof)};
  if (auto s = co_await send(out, protocol::ClientMessage{std::move(proof)}); !s) co_return unexpected(s.error());

  auto second = co_await recv(in);
  if (!second) co_return unexpected(second.error());
  auto* result = protocol::get_if<protocol::server::PairResult>(*second);
  if (!result) co_return unexpected(plain(unexpected_reply("to a pairing proof", *second)));
  if (!result->success) co_return unexpected(rejected(*result));

  // The credentials of a reply that does not prove the secret are never looked at.
  const auto expected = util::proofs::pair_server_proof(verifier, node_key, *client_nonce, *server_nonce);
  if (!expected) co_return unexpected(plain("cannot compute the pairing proof", {expected.error()}));
  if (!result->server_proof || !util::proofs::tags_match(*result->server_proof, *expected))
    co_return unexpected(plain(kPairingServerUnverifiedText));
  if (!result->node_id || !result->token || result->token->empty())
    co_return unexpected(plain("the node paired but returned no node id or token"));

  PairOutcome outcome;
  outcome.node_id = *result->node_id;
  outcome.token = *result->token;
  outcome.cluster_token = result->cluster_token;

  auto third = co_await recv(in);
  if (!third) co_return unexpected(third.error());
  auto* auth = protocol::get_if<protocol::server::AuthResult>(*third);
  if (!auth) co_return unexpected(plain(unexpected_reply("after pairing", *third)));
  if (!auth->success)
    co_return unexpected(plain(fmt::format("the node refused authentication after pairing: {}",
                                           auth->message.value_or("no reason given"))));
  outcome.daemon_version = auth->daemon_version;
  outcome.platform = auth->platform;
  outcome.connection_id = auth->connection_id;
  co_return outcome;
}

// ---------------------------------------------------------------------------------------
// Race

namespace {

struct RouteResult {
  std::string key;
  // None: the task ended without a result.
  std::optional<Expected<OpenedLink, ConnectError>> result;
};
using ResultQueue = RouteOutcomes<RouteResult>;

// False when the pause was cancelled: the route is no longer wanted.
Task<bool> sleep_for(Clock::duration d) {
  if (d <= Clock::duration::zero()) co_return true;
  SteadyTimer t(co_await asio::this_coro::executor, d);
  auto [ec] = co_await t.async_wait();
  co_return !ec;
}

Task<Expected<OpenedLink, ConnectError>> open_direct(const DialFn& dial, util::host::HostPort hp,
                                                     std::optional<std::string> pin) {
  auto key = util::identity::parse_pin(pin ? std::optional<std::string_view>(*pin) : std::nullopt);
  auto dialed = co_await dial(hp.host, hp.port, true, key);
  if (!dialed) {
    ConnectError e = ConnectError::other(dialed.error().message, dialed.error().causes);
    co_return unexpected(std::move(e));
  }
  if (!dialed->presented) co_return unexpected(plain("the node presented no identity key"));
  const Key presented = *dialed->presented;
  auto halves = split_link(std::move(*dialed));
  co_return OpenedLink{std::move(halves.in), std::move(halves.out), util::host::route_label(hp.host, hp.port),
                       presented};
}

Task<Expected<OpenedLink, ConnectError>> open_tunnel_route(const TunnelOpenFn& open, std::string endpoint_id,
                                                           std::optional<std::string> relay_url,
                                                           std::optional<std::string> pin) {
  auto id = tunnel::endpoint::parse_endpoint_id(endpoint_id);
  if (!id) co_return unexpected(plain(id.error()));
  auto key = util::identity::parse_pin(pin ? std::optional<std::string_view>(*pin) : std::nullopt);
  if (key && *key != *id) co_return unexpected(plain(util::identity::identity_mismatch_text(*key, *id)));
  if (!open) co_return unexpected(plain("tunnel connect failed", {"no tunnel transport"}));
  auto halves = co_await open(endpoint_id, std::move(relay_url));
  if (!halves) co_return unexpected(std::move(halves.error()));
  co_return OpenedLink{std::move(halves->in), std::move(halves->out), "pilk:" + endpoint_id, *id};
}

// Runs as its own task on the run time's pool.
Task<void> pair_route_task(std::shared_ptr<ResultQueue> results, PairRoutes routes, PairCandidate c,
                      std::optional<util::host::HostPort> hp, Clock::duration delay) {
  auto out = std::make_shared<RouteResult>();
  out->key = c.tunnel ? "pilk:" + c.address : c.address;
  if (co_await sleep_for(delay)) {
    if (c.tunnel)
      out->result.emplace(co_await open_tunnel_route(routes.open_tunnel, c.address, c.relay_url, c.pin));
    else
      out->result.emplace(co_await open_direct(routes.dial, *hp, c.pin));
  }
  results->push(std::move(out));
}

struct PairTaskGroup {
  std::vector<TaskHandle> tasks;
  void abort_all() {
    for (auto& t : tasks) t.abort();
  }
  ~PairTaskGroup() { abort_all(); }
};

}  // namespace

Task<Expected<PairedNode, std::string>> pair_any(std::vector<PairCandidate> candidates,
                                                 std::optional<std::string> client_name, std::string secret,
                                                 PairRoutes routes) {
  auto ex = co_await asio::this_coro::executor;
  std::vector<PairCandidate> ordered;
  for (auto& c : candidates)
    if (c.tunnel) ordered.push_back(c);
  for (auto& c : candidates)
    if (!c.tunnel) ordered.push_back(c);

  std::vector<std::string> failures;
  auto results = std::make_shared<ResultQueue>(ex, ordered.size());
  PairTaskGroup group;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    auto& c = ordered[k];
    std::optional<util::host::HostPort> hp;
    if (!c.tunnel) {
      hp = parse_host_port(c.address);
      if (!hp) {
        failures.push_back(fmt::format("{}: invalid address format", c.address));
        continue;
      }
    }
    const auto delay = routes.timings.stagger * static_cast<long>(k);
    group.tasks.push_back(
        spawn_task(Runtime::get().executor(), pair_route_task(results, routes, c, hp, delay)));
  }

  auto list = [&] {
    std::string out;
    for (std::size_t i = 0; i < failures.size(); ++i) out += (i ? "\n  - " : "  - ") + failures[i];
    return out;
  };
  const auto deadline = Clock::now() + routes.timings.reach_deadline;
  std::optional<OpenedLink> link;
  for (std::size_t left = group.tasks.size(); left > 0 && !link; --left) {
    auto arrival = results->next(deadline);
    auto r = co_await std::move(arrival);
    if (!r) {
      group.abort_all();
      co_return unexpected(fmt::format(
          "pairing timed out after {}s reaching the node",
          std::chrono::duration_cast<std::chrono::seconds>(routes.timings.reach_deadline).count()));
    }
    if (!r->result) continue;
    if (!r->result->has_value()) {
      const auto& err = r->result->error();
      app_log::info(kClientLogTarget, "pairing route failed", {{"address", r->key}, {"error", err.message}});
      failures.push_back(fmt::format("{}: {}", r->key, err.message));
      continue;
    }
    link.emplace(std::move(r->result->value()));
  }
  if (!link) co_return unexpected(fmt::format("could not reach the node to pair with it.\nTried:\n{}", list()));

  // A slower route that would also have connected never dials to the end.
  group.abort_all();
  app_log::info(kClientLogTarget, "pairing: redeeming the code", {{"address", link->label}});
  auto exchange = pair(std::move(client_name), protocol::app_client_kind(), *link->in, *link->out, std::move(secret),
                       link->node_key);
  SteadyTimer timer(ex, routes.timings.exchange);
  auto done = co_await before(std::move(exchange), timer);
  PairedNode paired;
  paired.label = link->label;
  paired.identity = util::identity::identity_hex(link->node_key);
  // The link is dropped here whatever the result.
  link.reset();
  if (!done)
    co_return unexpected(fmt::format(
        "pairing timed out after {}s", std::chrono::duration_cast<std::chrono::seconds>(routes.timings.exchange).count()));
  auto& outcome = *done;
  if (!outcome) co_return unexpected(outcome.error().message);
  paired.outcome = std::move(*outcome);
  co_return paired;
}

}  // namespace marnox::app::ws
