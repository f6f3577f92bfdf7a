#include "marnox/util/host.hpp"

#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

#include "marnox/util/text.hpp"
#include "marnox/util/web_url.hpp"

namespace marnox::util::host {
namespace {

// The digits of a URL's port (with a "+" the address field has always taken in front).
std::optional<std::uint16_t> parse_port(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  return web_url::port_number(s);
}

void strip_trailing_slashes(std::string_view& s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
}

}  // namespace

std::optional<HostPort> parse_host_port(std::string_view address) {
  auto s = text::trim(address);
  for (std::string_view scheme : {"ws://", "wss://", "http://", "https://"}) {
    if (text::istarts_with(s, scheme)) {
      s.remove_prefix(scheme.size());
      break;
    }
  }
  strip_trailing_slashes(s);
  if (s.size() >= 3 && text::iends_with(s, "/ws")) s.remove_suffix(3);
  strip_trailing_slashes(s);
  if (s.empty()) return std::nullopt;

  if (s.front() == '[') {
    auto i = s.rfind("]:");
    if (i != std::string_view::npos) {
      auto port = parse_port(s.substr(i + 2));
      if (!port) return std::nullopt;
      return HostPort{std::string(s.substr(0, i)) + "]", *port};
    }
    if (s.back() == ']') return HostPort{std::string(s), kDefaultPort};
    return std::nullopt;
  }
  auto colon = s.rfind(':');
  if (colon == std::string_view::npos) return HostPort{std::string(s), kDefaultPort};
  auto port = parse_port(s.substr(colon + 1));
  if (!port) return std::nullopt;
  return HostPort{std::string(s.substr(0, colon)), *port};
}

bool host_is_loopback(std::string_view host) {
  auto h = text::trim(host);
  if (h.size() > 1 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (text::iequals(h, "localhost")) return true;
  boost::system::error_code ec;
  auto addr = boost::asio::ip::make_address(std::string(h), ec);
  if (ec) return false;
  if (addr.is_v4()) return addr.to_v4().to_bytes()[0] == 127;
  auto v6 = addr.to_v6();
  if (v6.is_loopback()) return true;
  if (v6.is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
  }
  return false;
}

bool uses_tls(std::string_view host, bool force_tls) {
  return force_tls || !host_is_loopback(host);
}

std::string ws_url(std::string_view host, std::uint16_t port, bool tls) {
  auto h = text::trim(host);
  const char* scheme = tls ? "wss" : "ws";
  if (h.find(':') != std::string_view::npos && (h.empty() || h.front() != '['))
    return fmt::format("{}://[{}]:{}/ws", scheme, h, port);
  return fmt::format("{}://{}:{}/ws", scheme, h, port);
}

std::string route_label(std::string_view host, std::uint16_t port) {
  return fmt::format("{}:{}", host, port);
}

std::string tunnel_route_label(std::string_view endpoint_id) {
  return fmt::format("pilk:{}", endpoint_id);
}

}  // namespace marnox::util::host
