// The discovery scan: its six sources (the Tailscale overlay, mDNS, the loopback host,
// containers, the local subnets and the saved tunnel endpoints), each probing all its
// candidates at once under the scan's one connection budget, then the merge and order.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <mutex>

#include <boost/json/parse.hpp>

#include "join.hpp"
#include "marnox/app/app_log.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/mdns.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/tunnel/endpoint.hpp"

namespace marnox::app::discovery {

namespace {

namespace log = app_log;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "marnox_app_lib::commands::discovery";
constexpr std::string_view kServiceTypes[] = {"_kolm._tcp.local.", "_marnox._tcp.local."};

std::mutex g_settings_mu;
ScanSettings g_settings;

// A task running on a strand of its own (see start_erased), and the type of its result.
template <class T>
struct Started {
  OneShotReceiver<detail::Erased> rx;
};

template <class T>
Started<T> start(Task<T> task) {
  return Started<T>{detail::start_erased(detail::erased(std::move(task)))};
}

// The task's result; an empty one when it threw.
template <class T>
Task<T> finish(Started<T>& s) {
  auto receive = s.rx.recv(std::chrono::hours(1));
  auto r = co_await std::move(receive);
  if (!r) co_return T{};
  auto value = detail::take<T>(*r);
  co_return value ? std::move(*value) : T{};
}

template <class T>
void append(std::vector<T>& out, std::vector<std::optional<std::vector<T>>> parts) {
  for (auto& p : parts)
    if (p) out.insert(out.end(), std::make_move_iterator(p->begin()), std::make_move_iterator(p->end()));
}

std::optional<json::value> parse_json(std::string_view text) {
  boost::system::error_code ec;
  auto v = json::parse(text, ec);
  if (ec) return std::nullopt;
  return v;
}

// ---- Tailscale ---------------------------------------------------------------------------------

Task<std::optional<json::value>> tailscale_status_json() {
  const auto settings = scan_settings();
  if (auto client = util::http::ClientBuilder().timeout(3s).build()) {
    std::string url = "http://localhost:" + std::to_string(settings.tailscale_api_port) + "/localapi/v0/status";
    auto get = client->get(std::move(url));
    auto r = co_await std::move(get);
    if (r)
      if (auto v = parse_json(r->body)) co_return v;
  }
  auto run = run_program("tailscale", {"status", "--json"}, settings.program_limit);
  auto out = co_await std::move(run);
  if (out && out->success)
    if (auto v = parse_json(out->out)) co_return v;
  co_return std::nullopt;
}

// ---- containers ----------------------------------------------------------------------------------

Task<std::vector<DiscoveredNode>> container_task(ConnectBudget& budget, ContainerTarget c) {
  std::vector<DiscoveredNode> out;
  std::set<std::string> published;
  for (const auto& a : c.published) {
    published.insert(a);
    auto probing = probe_address(budget, a);
    auto p = co_await std::move(probing);
    out.push_back(std::move(p).into_node(a, c.name, "docker"));
  }
  if (c.network_address) {
    auto scan = scan_host_ports(budget, *c.network_address, "docker", c.name);
    auto nodes = co_await std::move(scan);
    for (auto& n : nodes)
      if (!published.count(n.address)) out.push_back(std::move(n));
  }
  co_return out;
}

// ---- mDNS -----------------------------------------------------------------------------------------

Task<std::optional<DiscoveredNode>> probe_mdns_target(ConnectBudget& budget, MdnsProbeTarget t) {
  std::optional<DiscoveredNode> fallback;
  for (const auto& a : t.addresses) {
    auto probing = probe_address(budget, a);
    auto p = co_await std::move(probing);
    auto node = std::move(p).into_node(a, t.hostname, "lan");
    if (node.reachable) co_return node;
    fallback = std::move(node);
  }
  co_return fallback;
}

// ---- tunnel ---------------------------------------------------------------------------------------

// Reads until the first cluster_status; none when the link ends or a read fails first.
Task<std::optional<protocol::ClusterInfo>> first_cluster_status(ws::MessageStream& in) {
  for (;;) {
    auto item = co_await in.next();
    if (!item || !item->has_value()) co_return std::nullopt;
    auto& m = **item;
    if (m.kind == ws::InboundMessage::Kind::Close) co_return std::nullopt;
    if (m.kind != ws::InboundMessage::Kind::Text) continue;
    auto decoded = protocol::decode_server_message(m.data);
    if (!decoded) continue;
    if (auto* s = protocol::get_if<protocol::server::ClusterStatus>(*decoded)) co_return std::move(s->cluster);
  }
}

Clock::duration capped(Clock::duration step, Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  return std::max<Clock::duration>(1ms, std::min(step, left));
}

}  // namespace

ScanSettings scan_settings() {
  std::lock_guard lk(g_settings_mu);
  return g_settings;
}

void set_scan_settings(ScanSettings s) {
  std::lock_guard lk(g_settings_mu);
  g_settings = s;
}

std::vector<std::string> interface_ipv4_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char t[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, t, sizeof t)) out.emplace_back(t);
  }
  freeifaddrs(list);
  return out;
}

Task<std::pair<std::vector<DiscoveredNode>, std::set<std::uint16_t>>> scan_tailscale(ConnectBudget& budget) {
  std::pair<std::vector<DiscoveredNode>, std::set<std::uint16_t>> out;
  auto getting = tailscale_status_json();
  auto status = co_await std::move(getting);
  if (!status) co_return out;
  auto t = tailscale_targets(*status);
  if (t.self_ip) {
    std::vector<Task<std::vector<DiscoveredNode>>> both;
    both.push_back(scan_host_ports(budget, "127.0.0.1", "tailscale", t.self_hostname));
    both.push_back(scan_host_ports(budget, *t.self_ip, "tailscale", t.self_hostname));
    auto joining = join_in_order(std::move(both));
    auto lists = co_await std::move(joining);
    out = normalize_tailscale_self_nodes(*t.self_ip, lists[0].value_or(std::vector<DiscoveredNode>{}),
                                         lists[1].value_or(std::vector<DiscoveredNode>{}));
  }
  std::vector<Task<std::vector<DiscoveredNode>>> peers;
  for (auto& [ip, name] : t.peers) peers.push_back(scan_host_ports(budget, ip, "tailscale", name));
  auto joining = join_in_order(std::move(peers));
  append(out.first, co_await std::move(joining));
  co_return out;
}

Task<std::vector<DiscoveredNode>> scan_docker(ConnectBudget& budget) {
  const auto limit = scan_settings().program_limit;
  std::vector<DiscoveredNode> out;
  auto listing = run_program("docker", {"ps", "-q"}, limit);
  auto listed = co_await std::move(listing);
  if (!listed || !listed->success) co_return out;
  auto ids = container_ids(base::utf8::to_valid(listed->out));
  if (ids.empty()) co_return out;
  std::vector<std::string> args{"inspect"};
  args.insert(args.end(), ids.begin(), ids.end());
  auto inspecting = run_program("docker", std::move(args), limit);
  auto inspected = co_await std::move(inspecting);
  if (!inspected || !inspected->success) co_return out;
  auto v = parse_json(inspected->out);
  if (!v || !v->is_array()) co_return out;
  std::vector<Task<std::vector<DiscoveredNode>>> tasks;
  for (auto& c : container_targets(*v)) tasks.push_back(container_task(budget, std::move(c)));
  auto joining = join_in_order(std::move(tasks));
  append(out, co_await std::move(joining));
  co_return out;
}

Task<std::vector<mdns::Service>> collect_resolved_services(std::shared_ptr<mdns::EventQueue> q, Clock::time_point deadline) {
  std::vector<mdns::Service> out;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    const auto wait = std::min<Clock::duration>(deadline - now, 500ms);
    const auto ms = std::max<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(wait), 1ms);
    mdns::EventQueue::Received got;
    auto receive = on_blocking_pool([&] { got = q->recv(ms); });
    co_await std::move(receive);
    if (std::holds_alternative<mdns::EventQueue::Closed>(got)) break;
    if (auto* e = std::get_if<mdns::Event>(&got); e && e->kind == mdns::Event::Kind::Resolved)
      out.push_back(std::move(e->service));
  }
  co_return out;
}

Task<std::vector<DiscoveredNode>> scan_mdns(ConnectBudget& budget) {
  const auto settings = scan_settings();
  std::vector<DiscoveredNode> out;
  mdns::BrowserOptions options;
  options.port = settings.mdns_port;
  std::shared_ptr<mdns::Browser> browser;
  auto starting = on_blocking_pool([&] { browser = mdns::Browser::start(options); });
  co_await std::move(starting);
  if (!browser) co_return out;
  const auto deadline = Clock::now() + settings.mdns_window;
  std::vector<Task<std::vector<mdns::Service>>> collectors;
  for (auto type : kServiceTypes)
    if (auto q = browser->browse(std::string(type))) collectors.push_back(collect_resolved_services(q, deadline));
  auto collecting = join_in_order(std::move(collectors));
  auto lists = co_await std::move(collecting);
  auto stopping = on_blocking_pool([browser] { browser->shutdown(); });
  co_await std::move(stopping);
  std::vector<MdnsProbeTarget> targets;
  for (auto& list : lists) {
    if (!list) continue;
    for (auto& s : *list) {
      MdnsService svc{s.hostname, s.port, s.addresses, s.txt};
      if (auto t = mdns_probe_target(svc)) targets.push_back(std::move(*t));
    }
  }
  std::vector<Task<std::optional<DiscoveredNode>>> probes;
  for (auto& t : deduplicate_mdns_targets(std::move(targets))) probes.push_back(probe_mdns_target(budget, std::move(t)));
  auto probing = join_in_order(std::move(probes));
  for (auto& n : co_await std::move(probing))
    if (n && *n) out.push_back(std::move(**n));
  co_return out;
}

Task<std::vector<DiscoveredNode>> scan_localhost(ConnectBudget& budget) {
  auto scan = scan_host_ports(budget, "127.0.0.1", "localhost", std::string("localhost"));
  co_return co_await std::move(scan);
}

Task<std::vector<DiscoveredNode>> scan_subnet(ConnectBudget& budget, std::vector<std::string> interface_addresses) {
  std::vector<Task<std::optional<DiscoveredNode>>> tasks;
  for (auto& c : subnet_candidates(subnet_addresses(interface_addresses))) tasks.push_back(probe_subnet_host(budget, c));
  auto joining = join_in_order(std::move(tasks));
  std::vector<DiscoveredNode> out;
  for (auto& n : co_await std::move(joining))
    if (n && *n) out.push_back(std::move(**n));
  co_return out;
}

Task<Expected<TunnelProbeAnswer>> probe_tunnel_endpoint(TunnelSeed seed) {
  const auto settings = scan_settings();
  const auto deadline = Clock::now() + settings.tunnel_probe_limit;
  auto fail = [&](std::string error) {
    log::debug(kTarget, "tunnel probe failed", {{"endpoint", seed.endpoint_id}, {"error", error}});
    return unexpected(std::move(error));
  };
  auto id = tunnel::endpoint::parse_endpoint_id(seed.endpoint_id);
  if (!id) co_return fail(id.error());
  ws::PilkTimeouts pt;
  pt.bind = capped(settings.tunnel_step_limit, deadline);
  pt.connect = capped(settings.tunnel_step_limit, deadline);
  pt.stream = capped(settings.tunnel_step_limit, deadline);
  auto opening = ws::open_pilk(seed.endpoint_id, seed.relay_url, pt);
  auto halves = co_await std::move(opening);
  if (!halves) co_return fail(halves.error().full_text());
  // The probe's own task holds the link: it ends with this call, whichever way it ends.
  auto& link = *halves;

  ws::HandshakeInput input;
  input.token = seed.token;
  input.label = "pilk:" + seed.endpoint_id;
  input.presented = *id;
  // A saved endpoint is the key the user chose; a peer that another node listed must
  // first prove that it holds the token for its key, or the token is never sent.
  if (!seed.identity) input.expected = *id;
  input.route = ConnectRoute::Tunnel;
  const auto step = capped(settings.tunnel_step_limit, deadline);
  input.timeouts = ws::HandshakeTimeouts{step, step, step};
  auto authenticating = ws::authenticate(*link.in, *link.out, std::move(input));
  auto info = co_await std::move(authenticating);
  if (!info) co_return fail(info.error().full_text());

  TunnelProbeAnswer a;
  a.daemon_version = info->daemon_version;
  a.cluster_token = info->cluster_token;
  a.identity = info->identity;
  // A node that never sends its status, nor ever closes, must not keep the read waiting:
  // the wait's end cancels it, so nothing is left reading the link once the probe returns.
  auto reading = within(first_cluster_status(*link.in), capped(settings.tunnel_status_wait, deadline));
  if (auto got = co_await std::move(reading); got && *got) a.cluster = std::move(**got);
  // The link ends here: a close, then both halves go, which ends the stream and its
  // connection even when the node never answers the close.
  ws::OutgoingMessage bye{ws::OutgoingMessage::Kind::Close, {}};
  auto closing = link.out->send(std::move(bye));
  // A close that cannot go out changes nothing: both halves are dropped next either way.
  (void)co_await std::move(closing);
  link.out.reset();
  link.in.reset();
  co_return a;
}

Task<std::optional<TunnelFound>> probe_tunnel(TunnelSeed seed) {
  const auto limit = scan_settings().tunnel_probe_limit;
  auto probing = start(probe_tunnel_endpoint(seed));
  auto receive = probing.rx.recv(limit);
  auto r = co_await std::move(receive);
  auto answer = r ? detail::take<Expected<TunnelProbeAnswer>>(*r) : std::nullopt;
  if (!answer || !*answer) {
    log::debug(kTarget, "tunnel probe gave no answer", {{"endpoint", seed.endpoint_id}});
    co_return std::nullopt;
  }
  auto& a = **answer;
  TunnelFound f;
  f.node.address = "pilk:" + seed.endpoint_id;
  f.node.hostname = seed.display_name;
  f.node.reachable = true;
  f.node.is_kolm_daemon = true;
  f.node.daemon_version = a.daemon_version ? a.daemon_version : (a.cluster ? a.cluster->version : std::nullopt);
  if (a.cluster) f.node.display_name = a.cluster->display_name;
  f.node.identity = a.identity;
  f.node.source = "tunnel";
  if (a.cluster) {
    f.addresses = a.cluster->addresses;
    f.peers = peer_seeds(a.cluster->peers, a.cluster_token.value_or(seed.token));
  }
  co_return f;
}

Task<std::vector<TunnelFound>> probe_tunnel_wave(std::vector<TunnelSeed> seeds) {
  std::vector<Task<std::optional<TunnelFound>>> tasks;
  for (auto& s : seeds) tasks.push_back(probe_tunnel(std::move(s)));
  auto joining = join_in_order(std::move(tasks));
  std::vector<TunnelFound> out;
  for (auto& f : co_await std::move(joining))
    if (f && *f) out.push_back(std::move(**f));
  co_return out;
}

Task<std::vector<TunnelFound>> scan_tunnel(std::shared_ptr<AppState> state) {
  std::vector<TunnelSeed> seeds;
  {
    auto profiles = co_await state->profile_list.read();
    seeds = tunnel_seeds(*profiles);
  }
  std::vector<TunnelFound> out;
  if (seeds.empty()) co_return out;
  auto first = probe_tunnel_wave(seeds);
  out = co_await std::move(first);
  auto next = second_wave(seeds, out);
  auto second = probe_tunnel_wave(std::move(next));
  auto more = co_await std::move(second);
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  co_return out;
}

Task<std::vector<DiscoveredNode>> scan_for_daemons(std::shared_ptr<AppState> state) {
  log::info(kTarget, "scan_for_daemons: starting network scan");
  // One budget for every connection attempt of this scan; every source is waited for
  // below, so it outlives them all.
  ConnectBudget budget(Runtime::get().executor());
  auto tailscale = start(scan_tailscale(budget));
  auto mdns_found = start(scan_mdns(budget));
  auto loopback = start(scan_localhost(budget));
  auto docker = start(scan_docker(budget));
  auto subnet = start(scan_subnet(budget, interface_ipv4_addresses()));
  auto tunnel = start(scan_tunnel(state));

  SourceResults r;
  auto ts = co_await finish(tailscale);
  r.tailscale = std::move(ts.first);
  r.own_ports = std::move(ts.second);
  r.mdns = co_await finish(mdns_found);
  r.loopback = co_await finish(loopback);
  r.docker = co_await finish(docker);
  r.subnet = co_await finish(subnet);
  auto found = co_await finish(tunnel);
  auto nodes = merge_sources(std::move(r));
  const std::size_t reached = found.size();
  merge_tunnel_nodes(nodes, std::move(found));
  log::info(kTarget, "scan_for_daemons: tunnel scan complete", {{"reached", std::to_string(reached)}});
  nodes = order_nodes(std::move(nodes));
  log::info(kTarget, "scan_for_daemons: scan complete", {{"count", std::to_string(nodes.size())}});
  co_return nodes;
}

}  // namespace marnox::app::discovery
