#pragma once
// Node addresses: parsing "host:port" texts, the loopback rule that decides plain versus TLS,
// the WebSocket URL and the labels that name a route in logs and errors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marnox::util::host {

inline constexpr std::uint16_t kDefaultPort = 9178;

struct HostPort {
  std::string host;  // an IPv6 host keeps its brackets
  std::uint16_t port = kDefaultPort;
  bool operator==(const HostPort&) const = default;
};

// Accepts an optional ws/wss/http/https prefix and "/ws" suffix; none for an invalid address.
std::optional<HostPort> parse_host_port(std::string_view address);
// "localhost" (any case), 127.0.0.0/8, ::1 and ::ffff:127.x.y.z. Host names never count.
bool host_is_loopback(std::string_view host);
// Plain WebSocket only towards a loopback host, and only when TLS is not forced.
bool uses_tls(std::string_view host, bool force_tls);
// "{ws|wss}://{host}:{port}/ws", with brackets added around a bare IPv6 host.
std::string ws_url(std::string_view host, std::uint16_t port, bool tls);
// "{host}:{port}" for a direct route, "pilk:{id}" for a tunnel route.
std::string route_label(std::string_view host, std::uint16_t port);
std::string tunnel_route_label(std::string_view endpoint_id);

}  // namespace marnox::util::host
