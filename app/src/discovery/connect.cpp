// The connect race: the candidates of a connect, the race over them and the link it installs.
#include "marnox/app/connection_commands.hpp"

#include <fmt/format.h>

#include <map>

#include "marnox/app/app_log.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link_reader.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::app {

namespace {

std::optional<std::string> pin_for_endpoint(const ConnectionProfile* profile, std::string_view endpoint_id) {
  if (!profile) return std::nullopt;
  for (auto& n : profile->nodes)
    if (n.pilk_endpoint_id && *n.pilk_endpoint_id == endpoint_id) return n.identity;
  return std::nullopt;
}

}  // namespace

bool same_address(std::string_view a, std::string_view b) {
  auto x = ws::parse_host_port(a);
  auto y = ws::parse_host_port(b);
  return x && y && x->port == y->port && x->host == y->host;
}

std::optional<std::string> pin_for_address(const ConnectionProfile* profile, std::string_view address) {
  if (auto endpoint = ws::tunnel_endpoint_of(address)) return pin_for_endpoint(profile, *endpoint);
  if (!profile) return std::nullopt;
  for (auto& n : profile->nodes) {
    if (same_address(n.address, address)) return n.identity;
    for (auto& alt : n.addresses)
      if (same_address(alt, address)) return n.identity;
  }
  return std::nullopt;
}

std::vector<ws::Candidate> build_candidates(const ConnectArgs& args, const ConnectionProfile* profile,
                                           const std::map<std::string, std::optional<std::string>>& relays) {
  std::vector<ws::Candidate> out;
  const std::uint64_t preferred = args.preferred_address_count.value_or(args.addresses.size());
  for (std::size_t i = 0; i < args.addresses.size(); ++i) {
    const auto& a = args.addresses[i];
    if (auto id = ws::tunnel_endpoint_of(a)) {
      std::string endpoint(*id);
      auto relay = relays.find(endpoint);
      out.push_back(ws::Candidate{endpoint, pin_for_endpoint(profile, endpoint), i >= preferred, true,
                                  relay == relays.end() ? std::nullopt : relay->second});
      continue;
    }
    out.push_back(ws::Candidate{a, pin_for_address(profile, a), i >= preferred});
  }
  const std::uint64_t preferred_pilk = args.preferred_pilk_count.value_or(args.pilk_nodes.size());
  for (std::size_t j = 0; j < args.pilk_nodes.size(); ++j) {
    const auto& n = args.pilk_nodes[j];
    out.push_back(ws::Candidate{n.id, pin_for_endpoint(profile, n.id), j >= preferred_pilk, true, n.relay_url});
  }
  return out;
}

Task<Expected<ConnectResult>> run_connect(std::shared_ptr<AppState> state, ConnectArgs args, RaceFn race) {
  app_log::info(kConnectionLogTarget, "connect: initiating connection",
                {{"address_count", std::to_string(args.addresses.size())},
                 {"pilk_count", std::to_string(args.pilk_nodes.size())}});
  if (args.addresses.empty() && args.pilk_nodes.empty())
    co_return unexpected(std::string("at least one address is required"));

  std::optional<ConnectionProfile> profile;
  if (args.profile_name) {
    auto list = co_await state->profile_list.read();
    for (auto& p : *list)
      if (p.name == *args.profile_name) {
        profile = p;
        break;
      }
  }
  // The relays stored for the tunnel routes among the addresses, over all saved profiles.
  std::map<std::string, std::optional<std::string>> relays;
  for (auto& a : args.addresses)
    if (auto id = ws::tunnel_endpoint_of(a); id && !relays.contains(std::string(*id))) {
      auto lookup = commands::relay_url_for_endpoint(state, std::string(*id), std::nullopt);
      relays[std::string(*id)] = co_await std::move(lookup);
    }
  auto candidates = build_candidates(args, profile ? &*profile : nullptr, relays);

  const std::uint64_t generation = state->next_generation();
  co_await state->clear_connection();
  {
    auto cache = co_await state->session_cache.write();
    cache->clear();
  }
  {
    auto attached = co_await state->attached_sessions.write();
    attached->clear();
  }

  std::string presented_token = profile && profile->cluster_token ? *profile->cluster_token : args.token;
  auto won = co_await race(std::move(candidates), std::move(presented_token), args.profile_name);
  if (!won) {
    app_log::warn(kConnectionLogTarget, "connect: connection failed", {{"error", won.error()}});
    co_return unexpected(won.error());
  }
  auto& winner = *won;
  ws::AuthInfo& info = winner.link.info;
  app_log::info(kConnectionLogTarget, "connect: connected",
                {{"address", winner.label},
                 {"route", ws::route_debug(info.route)},
                 {"identity_changed", info.identity_changed ? "true" : "false"}});

  auto ex = winner.link.executor;
  auto [sink, writer_task] = ws::PrioritySink::spawn(ex, std::move(winner.link.out));
  // The same clock the health check reads (a test host may have moved it on).
  state->last_pong_ms.store(ws::wall_clock_ms());
  auto emit = ws::state_emitter(state);
  // The reader decodes on the worker pool; the link's own thread only moves bytes.
  auto reader_task = ws::spawn_reader(Runtime::get().executor(), emit, state, std::move(winner.link.in), sink, generation, info.connection_id);
  auto ping_task = ws::spawn_ping_task(ex, emit, state, sink);

  ActiveConnection conn;
  conn.sink = sink;
  conn.reader_task = reader_task;
  conn.ping_task = ping_task;
  conn.writer_task = writer_task;
  conn.address = winner.label;
  conn.token = args.token;
  conn.identity = info.identity;
  conn.cluster_token = info.cluster_token;
  conn.profile_name = args.profile_name;
  conn.daemon_version = info.daemon_version;
  conn.daemon_platform = info.platform;
  conn.generation = generation;
  conn.route = info.route;
  auto installed = co_await state->install_connection(std::move(conn), info.connection_id);
  if (!installed) {
    if (!installed.error().close_text) {
      app_log::info(kConnectionLogTarget, "connect: superseded by a newer attempt - dropping socket",
                    {{"address", winner.label}});
      co_return unexpected(std::string("connection attempt superseded"));
    }
    const std::string& reason = *installed.error().close_text;
    app_log::warn(kConnectionLogTarget, "connect: socket closed during setup",
                  {{"address", winner.label}, {"reason", reason}});
    co_return unexpected(fmt::format("connection closed during setup: {}", reason));
  }

  if (args.profile_name && info.cluster_token) {
    auto list = co_await state->profile_list.write();
    for (auto& p : *list) {
      if (p.name != *args.profile_name) continue;
      if (p.cluster_token != info.cluster_token) {
        p.cluster_token = info.cluster_token;
        if (auto saved = profiles::save_profiles(*list); !saved)
          app_log::warn(kConnectionLogTarget, "connect: could not persist the cluster token", {{"error", saved.error()}});
      }
      break;
    }
  }

  const ws::Link link(sink, generation);
  for (const auto& msg : {protocol::ClientMessage{protocol::client::ClusterStatus{}},
                          protocol::ClientMessage{protocol::client::GetClusterConfig{}}}) {
    auto task = link.send(msg);
    (void)co_await std::move(task);
  }

  std::optional<std::string> connection_id = state->active_connection_id();
  state->emit_json("kolm:connected", "null");

  ConnectResult result;
  result.address = winner.label;
  result.daemon_version = info.daemon_version;
  result.platform = info.platform;
  result.cluster_token = info.cluster_token;
  result.connection_id = std::move(connection_id);
  result.identity = info.identity;
  result.identity_changed = info.identity_changed;
  result.route = info.route;
  if (info.identity_refusal) result.identity_refusal = info.identity_refusal->text();
  co_return result;
}

}  // namespace marnox::app
