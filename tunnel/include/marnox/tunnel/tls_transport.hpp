#pragma once
// Our tunnel transport: TCP to the relay the address names, one greeting line that asks the
// relay for the endpoint, then raw-public-key TLS 1.3 end to end with the endpoint, with
// the tunnel ALPN, and the endpoint's key pinned to its id. The relay only carries bytes:
// it cannot read them, and it cannot stand in for the endpoint without its secret key.
//
// One connection carries one bidirectional stream: the TLS session itself.
#include <memory>
#include <string>
#include <string_view>

#include "marnox/tunnel/endpoint.hpp"

namespace marnox::tunnel::endpoint {

// The client's line: "KOLM-RELAY/1 CONNECT {64 hex digits}\n". The relay answers "OK\n" once
// the endpoint is on the line, or "ERR {reason}\n" and closes.
inline constexpr std::string_view kRelayGreeting = "KOLM-RELAY/1 CONNECT ";
inline constexpr std::string_view kRelayOk = "OK\n";
inline constexpr std::size_t kRelayLineMax = 256;

std::string relay_connect_line(const EndpointId& id);
// The endpoint id a greeting line (without its "\n") asks for, if it is one.
std::optional<EndpointId> parse_relay_connect_line(std::string_view line);

std::shared_ptr<Transport> builtin_transport();

}  // namespace marnox::tunnel::endpoint
