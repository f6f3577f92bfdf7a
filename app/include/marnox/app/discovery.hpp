#pragma once
// Local discovery of node daemons: the pieces that turn what the sources found (mDNS
// services, Tailscale status, container descriptions, interface addresses, saved tunnel
// endpoints) into probe targets, and the merge and order of the records they give.
// Everything found here is an unverified hint: a name, version or identity a record
// carries was reported by whatever answered, and only a connection's TLS and handshake
// prove a node; nothing here pins an identity.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/app/async.hpp"
#include "marnox/app/mdns.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/util/http.hpp"
#include "marnox/protocol/cluster.hpp"

namespace marnox::app::discovery {

using protocol::DiscoveredNode;

// "tailscale" 0, "lan" 1, "localhost" 2, "docker" 3, "subnet" 4, "tunnel" 5, else 6.
int source_priority(const std::optional<std::string>& source);

// The host of an address text: inside brackets, before the one colon, else the whole
// text; ASCII capitals lowered.
std::string address_host(std::string_view address);

// The port after the last colon as an unsigned 16-bit decimal (one leading "+"), or none.
std::optional<std::uint16_t> address_port(std::string_view address);

// ---- mDNS ------------------------------------------------------------------------------------
struct MdnsService {
  std::string hostname;                    // as announced, trailing dots included
  std::uint16_t port = 0;
  std::vector<std::string> addresses;      // IP texts, IPv6 without brackets
  std::map<std::string, std::string> txt;  // TXT properties
};
struct MdnsProbeTarget {
  std::vector<std::string> addresses;  // ip:port, ascending, unique, never empty
  std::string hostname;
  std::optional<std::string> node_id;
  bool operator==(const MdnsProbeTarget&) const = default;
};
std::optional<MdnsProbeTarget> mdns_probe_target(const MdnsService& service);
std::vector<MdnsProbeTarget> deduplicate_mdns_targets(std::vector<MdnsProbeTarget> targets);

// ---- Tailscale and containers -------------------------------------------------------------------
// This machine's own Tailscale records, and the ports its own daemon answered at.
std::pair<std::vector<DiscoveredNode>, std::set<std::uint16_t>> normalize_tailscale_self_nodes(
    const std::string& self_ip, std::vector<DiscoveredNode> loopback_nodes, std::vector<DiscoveredNode> self_ip_nodes);

struct TailscaleTargets {
  std::optional<std::string> self_ip;
  std::optional<std::string> self_hostname;
  std::vector<std::pair<std::string, std::optional<std::string>>> peers;  // address, name
};
// What the status names: this machine's node and the online peers, in key order.
TailscaleTargets tailscale_targets(const boost::json::value& status);

std::vector<std::string> container_ids(std::string_view output);

struct ContainerTarget {
  std::vector<std::string> published;  // host:port of the bindings of ports 9000..9500
  std::string name;
  std::optional<std::string> network_address;
  bool operator==(const ContainerTarget&) const = default;
};
// One target per element of the inspection output that has NetworkSettings.
std::vector<ContainerTarget> container_targets(const boost::json::value& inspect);

// ---- subnets ------------------------------------------------------------------------------------
// The private IPv4 addresses among `addresses` (interface order kept).
std::vector<std::string> subnet_addresses(const std::vector<std::string>& addresses);
// a.b.c.N:9178 for N = 1..254 of the /24 of the first address of each prefix, that
// address itself left out.
std::vector<std::string> subnet_candidates(const std::vector<std::string>& addresses);

// ---- tunnel -------------------------------------------------------------------------------------
struct TunnelSeed {
  std::string endpoint_id;
  std::string token;
  std::optional<std::string> relay_url;
  std::optional<std::string> display_name;
  // The identity a reached node reported for this peer (seeds of the second wave). Such a
  // peer is one the user never saved: it must prove it holds the token before it gets it.
  std::optional<std::string> identity;
  bool operator==(const TunnelSeed&) const = default;
};
struct TunnelFound {
  DiscoveredNode node;
  std::vector<std::string> addresses;
  std::vector<TunnelSeed> peers;
};
std::vector<TunnelSeed> tunnel_seeds(const std::vector<ConnectionProfile>& profiles);
std::vector<TunnelSeed> peer_seeds(const std::vector<protocol::NodeInfo>& peers, const std::string& token);
// Wave two: the peers of wave one's finds not yet seen, first listing winning, and only
// those whose reported identity is the key of their endpoint id (the token goes to no
// endpoint the reached node did not vouch for).
std::vector<TunnelSeed> second_wave(const std::vector<TunnelSeed>& first, const std::vector<TunnelFound>& found);
void merge_tunnel_nodes(std::vector<DiscoveredNode>& nodes, std::vector<TunnelFound> found);

// ---- the result -----------------------------------------------------------------------------------
struct SourceResults {
  std::vector<DiscoveredNode> tailscale;
  std::set<std::uint16_t> own_ports;
  std::vector<DiscoveredNode> mdns, loopback, docker, subnet;
};
std::vector<DiscoveredNode> merge_sources(SourceResults r);
// Stable by source, repeated display names dropped, then daemons, reachable, source and
// host name first.
std::vector<DiscoveredNode> order_nodes(std::vector<DiscoveredNode> nodes);

}  // namespace marnox::app::discovery

// ---- probes -------------------------------------------------------------------------------------

namespace marnox::app::discovery {

// The connection attempts of one scan share a budget: at most `limit` are in flight, so a
// full descriptor table never turns a listening daemon into a "closed port". An attempt
// that still fails for lack of descriptors waits and tries again within its own time.
class ConnectBudget {
 public:
  explicit ConnectBudget(asio::any_io_executor ex, std::size_t limit = 256);
  Task<void> acquire();
  void release();
  std::size_t peak() const { return peak_.load(); }
  std::size_t limit() const { return limit_; }

 private:
  struct State;
  std::shared_ptr<State> s_;
  std::size_t limit_;
  std::atomic<std::size_t> in_flight_{0};
  std::atomic<std::size_t> peak_{0};
};

// A TCP connection to host:port (name resolution included) within `within`, closed at once.
Task<bool> check_port(ConnectBudget& budget, std::string host, std::uint16_t port, std::chrono::milliseconds within);

struct AddressProbe {
  std::optional<util::http::Identify> identify;
  bool reachable = false;
  DiscoveredNode into_node(std::string address, std::optional<std::string> hostname, std::string source) &&;
};
// GET http://{address}/identify with a fresh client and a 3 s bound; none unless 2xx JSON
// that reads as an Identify.
Task<std::optional<util::http::Identify>> probe_identify(std::string address);
// TCP within 1.5 s, then the identify step.
Task<AddressProbe> probe_address(ConnectBudget& budget, std::string address);

struct PortRange {
  std::uint16_t first = 9000;
  std::uint16_t last = 9500;
};
// Every port of the range checked within 500 ms, then each open one probed; ascending.
Task<std::vector<DiscoveredNode>> scan_host_ports(ConnectBudget& budget, std::string host, std::string source,
                                                  std::optional<std::string> hostname, PortRange ports = {});
// One subnet candidate: a 300 ms check, then the probe; nothing when it does not accept.
Task<std::optional<DiscoveredNode>> probe_subnet_host(ConnectBudget& budget, std::string address);

// Raises the soft limit of open descriptors to the hard limit (at start-up).
void raise_open_files_limit();

// ---- outside programs ---------------------------------------------------------------------------
struct ProgramOutput {
  bool success = false;  // exited with status 0
  std::string out;       // standard output
};
// Runs `program` (looked up on the search path) with `args`, standard input and error on
// /dev/null. None when it cannot be started, or when it runs past `limit` or prints more
// than 16 MiB: then it is killed with every process of its group.
Task<std::optional<ProgramOutput>> run_program(std::string program, std::vector<std::string> args,
                                               std::chrono::milliseconds limit);

}  // namespace marnox::app::discovery

// ---- the sources and the scan ---------------------------------------------------------------------

namespace marnox::app {
class AppState;
}

namespace marnox::app::discovery {

struct ScanSettings {
  std::chrono::milliseconds mdns_window{3000};
  std::uint16_t mdns_port = 5353;
  std::uint16_t tailscale_api_port = 41112;
  // The tailscale and docker programs are killed after this.
  std::chrono::milliseconds program_limit{5000};
  std::chrono::milliseconds tunnel_probe_limit{10000};
  std::chrono::milliseconds tunnel_status_wait{3000};
  std::chrono::milliseconds tunnel_step_limit{8000};
};
ScanSettings scan_settings();
void set_scan_settings(ScanSettings s);

// The IPv4 addresses of the machine's interfaces, in the order the system lists them.
std::vector<std::string> interface_ipv4_addresses();

Task<std::pair<std::vector<DiscoveredNode>, std::set<std::uint16_t>>> scan_tailscale(ConnectBudget& budget);
Task<std::vector<DiscoveredNode>> scan_docker(ConnectBudget& budget);
Task<std::vector<DiscoveredNode>> scan_mdns(ConnectBudget& budget);
// The resolved services of one browse, in arrival order, until `deadline` or the end of
// its queue; each wait holds a thread of the blocking pool for at most 500 ms.
Task<std::vector<mdns::Service>> collect_resolved_services(std::shared_ptr<mdns::EventQueue> q,
                                                           std::chrono::steady_clock::time_point deadline);
Task<std::vector<DiscoveredNode>> scan_localhost(ConnectBudget& budget);
Task<std::vector<DiscoveredNode>> scan_subnet(ConnectBudget& budget, std::vector<std::string> interface_addresses);
Task<std::vector<TunnelFound>> scan_tunnel(std::shared_ptr<AppState> state);
// The whole scan: the six sources at once, merged, ordered. Never fails.
Task<std::vector<DiscoveredNode>> scan_for_daemons(std::shared_ptr<AppState> state);

// One tunnel endpoint: the link, the handshake (with the identity proof first for a seed
// that carries a reported identity), then up to the status wait for its cluster status.
struct TunnelProbeAnswer {
  std::optional<std::string> daemon_version;
  std::optional<std::string> cluster_token;
  std::optional<std::string> identity;
  std::optional<protocol::ClusterInfo> cluster;
};
Task<Expected<TunnelProbeAnswer>> probe_tunnel_endpoint(TunnelSeed seed);
// Bounded by the probe limit; none on failure.
Task<std::optional<TunnelFound>> probe_tunnel(TunnelSeed seed);
Task<std::vector<TunnelFound>> probe_tunnel_wave(std::vector<TunnelSeed> seeds);

}  // namespace marnox::app::discovery
