// Discovery's targets, merge and order: plain computations over what the sources found.
#include "marnox/app/discovery.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/json.hpp>

#include "marnox/tunnel/endpoint.hpp"
#include "marnox/util/identity.hpp"

namespace marnox::app::discovery {

namespace json = boost::json;

int source_priority(const std::optional<std::string>& source) {
  static constexpr std::string_view kOrder[] = {"tailscale", "lan", "localhost", "docker", "subnet", "tunnel"};
  if (!source) return 6;
  for (int i = 0; i < 6; ++i)
    if (*source == kOrder[i]) return i;
  return 6;
}

std::string address_host(std::string_view a) {
  std::string host;
  if (!a.empty() && a.front() == '[') {
    const auto rest = a.substr(1);
    host = std::string(rest.substr(0, rest.find(']')));
  } else if (std::count(a.begin(), a.end(), ':') == 1) {
    host = std::string(a.substr(0, a.find(':')));
  } else {
    host = std::string(a);
  }
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return host;
}

namespace {

std::optional<std::uint16_t> parse_u16(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint16_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// The text before / after the last colon; none without a colon.
std::optional<std::string_view> before_last_colon(std::string_view a) {
  const auto i = a.rfind(':');
  if (i == std::string_view::npos) return std::nullopt;
  return a.substr(0, i);
}

void sort_unique(std::vector<std::string>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const json::value* member(const json::value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  return v.as_object().if_contains(key);
}

std::optional<std::string> text_of(const json::value* v) {
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}

std::optional<std::string> first_text(const json::value* v) {
  if (!v || !v->is_array() || v->as_array().empty()) return std::nullopt;
  return text_of(&v->as_array().front());
}

// Members of an object in ascending byte order of their keys.
std::vector<std::pair<std::string_view, const json::value*>> sorted_members(const json::value* v) {
  std::vector<std::pair<std::string_view, const json::value*>> out;
  if (!v || !v->is_object()) return out;
  for (const auto& kv : v->as_object()) out.emplace_back(std::string_view(kv.key()), &kv.value());
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

std::string unicode_lower(const std::string& s) {
  gchar* low = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out = low ? low : s;
  g_free(low);
  return out;
}

}  // namespace

std::optional<std::uint16_t> address_port(std::string_view a) {
  const auto i = a.rfind(':');
  if (i == std::string_view::npos) return std::nullopt;
  return parse_u16(a.substr(i + 1));
}

std::optional<MdnsProbeTarget> mdns_probe_target(const MdnsService& s) {
  MdnsProbeTarget t;
  for (const auto& ip : s.addresses) t.addresses.push_back(ip + ":" + std::to_string(s.port));
  sort_unique(t.addresses);
  if (t.addresses.empty()) return std::nullopt;
  if (auto it = s.txt.find("node_id"); it != s.txt.end() && !it->second.empty()) t.node_id = it->second;
  t.hostname = s.hostname;
  while (!t.hostname.empty() && t.hostname.back() == '.') t.hostname.pop_back();
  return t;
}

std::vector<MdnsProbeTarget> deduplicate_mdns_targets(std::vector<MdnsProbeTarget> targets) {
  std::vector<MdnsProbeTarget> out;
  std::set<std::string> claimed;
  std::map<std::string, std::size_t> by_id;
  for (auto& t : targets) {
    if (!t.node_id) continue;
    claimed.insert(t.addresses.begin(), t.addresses.end());
    if (auto it = by_id.find(*t.node_id); it != by_id.end()) {
      auto& kept = out[it->second].addresses;
      kept.insert(kept.end(), t.addresses.begin(), t.addresses.end());
      sort_unique(kept);
      continue;
    }
    sort_unique(t.addresses);
    by_id.emplace(*t.node_id, out.size());
    out.push_back(t);
  }
  for (auto& t : targets) {
    if (t.node_id) continue;
    std::vector<std::string> kept;
    for (auto& a : t.addresses)
      if (claimed.insert(a).second) kept.push_back(a);
    if (kept.empty()) continue;
    t.addresses = std::move(kept);
    out.push_back(std::move(t));
  }
  return out;
}

std::pair<std::vector<DiscoveredNode>, std::set<std::uint16_t>> normalize_tailscale_self_nodes(
    const std::string& self_ip, std::vector<DiscoveredNode> loopback_nodes, std::vector<DiscoveredNode> self_ip_nodes) {
  for (auto& n : loopback_nodes) {
    const auto i = n.address.rfind(':');
    if (i != std::string::npos) n.address = self_ip + ":" + n.address.substr(i + 1);
  }
  std::vector<DiscoveredNode> out;
  std::unordered_map<std::string, std::size_t> at;
  std::set<std::uint16_t> ports;
  auto take = [&](DiscoveredNode& n) {
    if (n.is_kolm_daemon)
      if (auto p = address_port(n.address)) ports.insert(*p);
    if (auto it = at.find(n.address); it != at.end()) {
      if (n.is_kolm_daemon && !out[it->second].is_kolm_daemon) out[it->second] = std::move(n);
      return;
    }
    at.emplace(n.address, out.size());
    out.push_back(std::move(n));
  };
  for (auto& n : loopback_nodes) take(n);
  for (auto& n : self_ip_nodes) take(n);
  return {std::move(out), std::move(ports)};
}

TailscaleTargets tailscale_targets(const json::value& status) {
  TailscaleTargets t;
  if (const auto* self = member(status, "Self")) {
    t.self_hostname = text_of(member(*self, "HostName"));
    t.self_ip = first_text(member(*self, "TailscaleIPs"));
  }
  for (const auto& [key, peer] : sorted_members(member(status, "Peer"))) {
    const auto* online = member(*peer, "Online");
    if (!online || !online->is_bool() || !online->get_bool()) continue;
    auto ip = first_text(member(*peer, "TailscaleIPs"));
    if (!ip) continue;
    std::optional<std::string> name;
    if (auto dns = text_of(member(*peer, "DNSName"))) {
      const std::string label = dns->substr(0, dns->find('.'));
      if (!label.empty()) name = label;
    }
    if (!name) name = text_of(member(*peer, "HostName"));
    t.peers.emplace_back(std::move(*ip), std::move(name));
  }
  return t;
}

std::vector<std::string> container_ids(std::string_view output) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= output.size()) {
    auto end = output.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = output.substr(start, last ? std::string_view::npos : end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    if (last) break;
    start = end + 1;
  }
  return out;
}

std::vector<ContainerTarget> container_targets(const json::value& inspect) {
  std::vector<ContainerTarget> out;
  if (!inspect.is_array()) return out;
  for (const auto& c : inspect.as_array()) {
    const auto* settings = member(c, "NetworkSettings");
    if (!settings) continue;
    ContainerTarget t;
    t.name = text_of(member(c, "Name")).value_or("");
    while (!t.name.empty() && t.name.front() == '/') t.name.erase(0, 1);
    for (const auto& [key, bindings] : sorted_members(member(*settings, "Ports"))) {
      auto port = parse_u16(key.substr(0, key.find('/')));
      if (!port || *port < 9000 || *port > 9500) continue;
      if (!bindings->is_array() || bindings->as_array().empty()) continue;
      for (const auto& b : bindings->as_array()) {
        std::string host = text_of(member(b, "HostIp")).value_or("0.0.0.0");
        auto host_port = text_of(member(b, "HostPort"));
        if (!host_port || host_port->empty()) continue;
        if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
        t.published.push_back(host + ":" + *host_port);
      }
    }
    for (const auto& [key, net] : sorted_members(member(*settings, "Networks"))) {
      auto ip = text_of(member(*net, "IPAddress"));
      if (ip && !ip->empty()) {
        t.network_address = std::move(ip);
        break;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> subnet_addresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address_v4(a, ec);
    if (ec) continue;
    const auto b = ip.to_bytes();
    const bool priv = b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
    if (priv) out.push_back(ip.to_string());
  }
  return out;
}

std::vector<std::string> subnet_candidates(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  std::set<std::array<unsigned char, 3>> prefixes;
  for (const auto& a : addresses) {
    boost::system::error_code ec;
    const auto b = boost::asio::ip::make_address_v4(a, ec).to_bytes();
    if (ec || !prefixes.insert({b[0], b[1], b[2]}).second) continue;
    const std::string prefix = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + ".";
    for (int n = 1; n <= 254; ++n)
      if (n != b[3]) out.push_back(prefix + std::to_string(n) + ":9178");
  }
  return out;
}

std::vector<TunnelSeed> tunnel_seeds(const std::vector<ConnectionProfile>& profiles) {
  std::vector<TunnelSeed> out;
  std::unordered_set<std::string> seen;
  for (const auto& p : profiles)
    for (const auto& n : p.nodes) {
      if (!n.pilk_endpoint_id || n.pilk_endpoint_id->empty() || !seen.insert(*n.pilk_endpoint_id).second) continue;
      out.push_back({*n.pilk_endpoint_id, p.cluster_token.value_or(p.token), n.pilk_relay_url, n.display_name, std::nullopt});
    }
  return out;
}

std::vector<TunnelSeed> peer_seeds(const std::vector<protocol::NodeInfo>& peers, const std::string& token) {
  std::vector<TunnelSeed> out;
  for (const auto& p : peers)
    if (p.tunnel_endpoint_id && !p.tunnel_endpoint_id->empty())
      out.push_back({*p.tunnel_endpoint_id, token, p.tunnel_relay_url, p.display_name, p.identity});
  return out;
}

namespace {
// Whether the seed's endpoint id is the key of the identity its listing node reported.
bool vouched_for(const TunnelSeed& s) {
  if (!s.identity) return false;
  auto key = util::identity::parse_identity_hex(*s.identity);
  auto id = tunnel::endpoint::parse_endpoint_id(s.endpoint_id);
  return key && id && std::equal(key->begin(), key->end(), id->begin(), id->end());
}
}  // namespace

std::vector<TunnelSeed> second_wave(const std::vector<TunnelSeed>& first, const std::vector<TunnelFound>& found) {
  std::unordered_set<std::string> seen;
  for (const auto& s : first) seen.insert(s.endpoint_id);
  std::vector<TunnelSeed> out;
  for (const auto& f : found)
    for (const auto& s : f.peers)
      if (vouched_for(s) && seen.insert(s.endpoint_id).second) out.push_back(s);
  return out;
}

void merge_tunnel_nodes(std::vector<DiscoveredNode>& nodes, std::vector<TunnelFound> found) {
  std::unordered_map<std::string, int> host_counts;
  for (const auto& f : found) {
    std::set<std::string> hosts;
    for (const auto& a : f.addresses) hosts.insert(address_host(a));
    for (const auto& h : hosts) ++host_counts[h];
  }
  std::set<std::string> known_hosts, known_names;
  for (const auto& n : nodes) {
    if (!n.is_kolm_daemon) continue;
    known_hosts.insert(address_host(n.address));
    if (n.display_name) known_names.insert(unicode_lower(*n.display_name));
    if (n.hostname) known_names.insert(unicode_lower(*n.hostname));
  }
  std::vector<DiscoveredNode> added;
  for (auto& f : found) {
    bool drop = false;
    for (const auto& a : f.addresses) {
      const std::string h = address_host(a);
      if (h == "::1" || h == "localhost" || h.starts_with("127.")) continue;
      if (host_counts[h] != 1) continue;
      if (known_hosts.count(h)) {
        drop = true;
        break;
      }
    }
    if (!drop && f.node.display_name && known_names.count(unicode_lower(*f.node.display_name))) drop = true;
    if (!drop) added.push_back(std::move(f.node));
  }
  for (auto& n : added) nodes.push_back(std::move(n));
}

std::vector<DiscoveredNode> merge_sources(SourceResults r) {
  std::vector<DiscoveredNode> out = std::move(r.tailscale);
  std::set<std::string> ts_hosts;
  for (const auto& n : out)
    if (auto h = before_last_colon(n.address)) ts_hosts.emplace(*h);
  for (auto& n : r.mdns) {
    auto h = before_last_colon(n.address);
    if (!h || ts_hosts.count(std::string(*h))) continue;
    out.push_back(std::move(n));
  }
  auto known = [&] {
    std::set<std::string> k;
    for (const auto& n : out) k.insert(n.address);
    return k;
  };
  {
    const auto k = known();
    for (auto& n : r.loopback) {
      if (k.count(n.address)) continue;
      if (r.own_ports.count(address_port(n.address).value_or(0))) continue;
      out.push_back(std::move(n));
    }
  }
  for (auto* list : {&r.docker, &r.subnet}) {
    const auto k = known();
    for (auto& n : *list)
      if (!k.count(n.address)) out.push_back(std::move(n));
  }
  return out;
}

std::vector<DiscoveredNode> order_nodes(std::vector<DiscoveredNode> nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const DiscoveredNode& a, const DiscoveredNode& b) {
    return source_priority(a.source) < source_priority(b.source);
  });
  std::set<std::string> names;
  std::vector<DiscoveredNode> kept;
  for (auto& n : nodes) {
    if (n.display_name && !n.display_name->empty() && !names.insert(*n.display_name).second) continue;
    kept.push_back(std::move(n));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const DiscoveredNode& a, const DiscoveredNode& b) {
    if (a.is_kolm_daemon != b.is_kolm_daemon) return a.is_kolm_daemon;
    if (a.reachable != b.reachable) return a.reachable;
    const int pa = source_priority(a.source), pb = source_priority(b.source);
    if (pa != pb) return pa < pb;
    if (a.hostname.has_value() != b.hostname.has_value()) return !a.hostname.has_value();
    if (a.hostname && *a.hostname != *b.hostname) return *a.hostname < *b.hostname;
    return false;
  });
  return kept;
}

}  // namespace marnox::app::discovery
