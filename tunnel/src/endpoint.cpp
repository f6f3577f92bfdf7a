#include "marnox/tunnel/endpoint.hpp"
#include "marnox/tunnel/tls_transport.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "marnox/base/hex.hpp"
#include "marnox/util/web_url.hpp"

namespace marnox::tunnel::endpoint {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) { return base::hex::digit_value(c, base::hex::Case::Either); }

int base32_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

std::mutex g_transport_mu;
std::shared_ptr<Transport>& transport_slot() {
  static std::shared_ptr<Transport> t;
  return t;
}

}  // namespace

std::string TunnelError::full_text() const {
  std::string out = message;
  for (auto& c : causes) out += ": " + c;
  return out;
}

Expected<EndpointId> parse_endpoint_id_text(std::string_view text) {
  EndpointId id{};
  if (text.size() == 64) {
    for (std::size_t i = 0; i < 32; ++i) {
      const int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
      if (hi < 0 || lo < 0) return unexpected(fmt::format("invalid hex digit at position {}", hi < 0 ? 2 * i : 2 * i + 1));
      id[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return id;
  }
  // 32 bytes are 52 base32 symbols, the last carrying four unused zero bits.
  if (text.size() != 52) return unexpected(fmt::format("an endpoint id has 64 hex or 52 base32 characters, not {}", text.size()));
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int v = base32_value(text[i]);
    if (v < 0) return unexpected(fmt::format("invalid base32 character at position {}", i));
    acc = (acc << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      id[out++] = static_cast<std::uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return unexpected(std::string("invalid base32 padding bits"));
  return id;
}

Expected<EndpointId> parse_endpoint_id(std::string_view text) {
  auto id = parse_endpoint_id_text(trim(text));
  if (!id) return unexpected(fmt::format("invalid tunnel endpoint id: {}", id.error()));
  return id;
}

Expected<RelayUrl> parse_relay_url(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return unexpected(std::string("relative URL without a base"));
  std::string scheme(text.substr(0, sep));
  const bool scheme_ok = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                         std::all_of(scheme.begin(), scheme.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                         });
  if (!scheme_ok) return unexpected(std::string("relative URL without a base"));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::uint16_t default_port = 0;
  if (scheme == "https") default_port = 443;
  else if (scheme == "http") default_port = 80;
  else if (scheme != "tcp" && scheme != "kolm-relay") return unexpected(fmt::format("unsupported relay scheme {}", scheme));
  std::string_view rest = text.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.find('@') != std::string_view::npos) return unexpected(std::string("a relay URL carries no credentials"));
  RelayUrl url;
  url.text = std::string(text);
  std::string_view port_text;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return unexpected(std::string("invalid IPv6 address"));
    url.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return unexpected(std::string("invalid port number"));
      port_text = rest.substr(1);
    }
  } else {
    const auto colon = rest.rfind(':');
    url.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
  }
  if (url.host.empty()) return unexpected(std::string("empty host"));
  for (char c : url.host)
    if (is_space(c) || c == '%') return unexpected(std::string("invalid domain character"));
  if (port_text.empty()) {
    if (!default_port) return unexpected(std::string("a relay URL of this scheme needs a port"));
    url.port = default_port;
    return url;
  }
  // Port 0 names no relay to dial.
  const auto port = util::web_url::port_number(port_text);
  if (!port || *port == 0) return unexpected(std::string(util::web_url::kInvalidPort));
  url.port = *port;
  return url;
}

Expected<EndpointAddr, TunnelError> endpoint_addr(std::string_view id_text, const std::optional<std::string>& relay_url) {
  auto id = parse_endpoint_id(id_text);
  if (!id) return unexpected(TunnelError{id.error(), {}});
  EndpointAddr addr;
  addr.id = *id;
  if (relay_url) {
    auto url = parse_relay_url(*relay_url);
    if (!url) return unexpected(TunnelError{"invalid tunnel relay URL", {url.error()}});
    addr.relay = std::move(*url);
  }
  return addr;
}

SecretKey generate_secret() {
  SecretKey k;
  if (gnutls_rnd(GNUTLS_RND_KEY, k.seed.data(), k.seed.size()) != 0) {
    // Without a working generator no key is safe to use; this cannot be recovered from.
    std::abort();
  }
  return k;
}

std::shared_ptr<Transport> transport() {
  std::lock_guard lk(g_transport_mu);
  if (!transport_slot()) return builtin_transport();
  return transport_slot();
}

void set_transport(std::shared_ptr<Transport> t) {
  std::lock_guard lk(g_transport_mu);
  transport_slot() = std::move(t);
}

asio::awaitable<Expected<std::shared_ptr<Endpoint>, TunnelError>> bind_endpoint(SecretKey secret,
                                                                               std::string_view relay_url) {
  auto url = parse_relay_url(relay_url);
  if (!url) co_return unexpected(TunnelError{"invalid tunnel relay URL", {url.error()}});
  auto t = transport();
  if (!t) co_return unexpected(TunnelError{"failed to bind pilk endpoint", {"no tunnel transport"}});
  auto bound = co_await t->bind(secret, std::move(*url));
  if (!bound) {
    TunnelError e{"failed to bind pilk endpoint", {bound.error().message}};
    for (auto& c : bound.error().causes) e.causes.push_back(c);
    co_return unexpected(std::move(e));
  }
  co_return std::move(*bound);
}

}  // namespace marnox::tunnel::endpoint
