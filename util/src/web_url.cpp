#include "marnox/util/web_url.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "marnox/base/hex.hpp"

namespace marnox::util::web_url {

std::optional<std::uint16_t> port_number(std::string_view digits) {
  std::uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

Status<> check_port(boost::urls::url_view u) {
  // An empty port ("http://h:/") is no port, as in the WHATWG rules.
  if (u.has_port() && !port_number(u.port())) return unexpected(std::string(kInvalidPort));
  return Unit{};
}

namespace {

// One part of an IPv4 address: "0x" or "0X" before hexadecimal digits, "0" before octal
// ones, else decimal; "0x" alone is 0. None when it is empty or has a digit of no radix.
// A value past 32 bits is held at 2^32, which every caller refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = base::hex::digit_value(c, base::hex::Case::Either);
    if (d < 0 || d >= radix) return std::nullopt;
    v = std::min<std::uint64_t>(v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d), 1ull << 32);
  }
  return v;
}

std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto dot = host.find('.', at);
    parts.push_back(host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  // One trailing dot is allowed and names the same host.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// The standard's test for a host to be read as an IPv4 address: its last label is digits,
// or a number in one of the forms above.
bool ends_in_a_number(std::string_view host) {
  const auto parts = labels_of(host);
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> ipv4_address(std::string_view host) {
  const auto parts = labels_of(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills the bytes the others left.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t v = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) v += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(v);
}

bool forbidden_in_domain(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The URL with the host and port its text names. An authority is followed by "/" or by
// nothing, so a path of another start is what Boost.URL left of the authority: after an IPv4
// address it took for the whole host, the rest of the host and the port.
Expected<boost::urls::url> repaired(boost::urls::url_view v) {
  boost::urls::url u(v);
  const std::string_view path = v.encoded_path();
  if (!v.has_authority() || path.empty() || path.front() == '/') return u;
  // Digits then more ("h:80x"), or an address in brackets then more ("[::1]x"): no port,
  // no host.
  if (v.has_port()) return unexpected(std::string(kInvalidPort));
  if (v.host_type() == boost::urls::host_type::ipv6 || v.host_type() == boost::urls::host_type::ipvfuture)
    return unexpected(std::string(kInvalidIpv6));
  // A second "@" ("http://a@b@c/"): refused rather than guessed at.
  if (v.host_type() != boost::urls::host_type::ipv4) return unexpected(std::string(kInvalidDomainCharacter));
  const auto slash = path.find('/');
  std::string_view rest = path.substr(0, slash);
  std::optional<std::string_view> port;
  if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  if (port && !port_number(*port)) return unexpected(std::string(kInvalidPort));
  const std::string host = std::string(v.encoded_host()) + std::string(rest);
  auto encoded = boost::urls::make_pct_string_view(host);
  if (!encoded) return unexpected(std::string(kInvalidDomainCharacter));
  try {
    u.set_encoded_host(*encoded);
  } catch (const std::exception&) {
    return unexpected(std::string(kInvalidDomainCharacter));
  }
  if (port) u.set_port(*port);
  u.set_encoded_path(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
  return u;
}

Expected<boost::urls::url> checked(boost::system::result<boost::urls::url_view> r) {
  if (!r) return unexpected(r.error().message());
  auto u = repaired(*r);
  if (!u) return u;
  if (auto ok = check_port(*u); !ok) return unexpected(std::move(ok.error()));
  if (u->has_scheme() && special_scheme(u->scheme()) && u->has_authority())
    if (auto h = host_of(*u); !h) return unexpected(std::move(h.error()));
  return u;
}

}  // namespace

bool special_scheme(std::string_view scheme) {
  std::string lower(scheme);
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "http" || lower == "https" || lower == "ws" || lower == "wss" || lower == "ftp";
}

Expected<Host> host_of(boost::urls::url_view u) {
  Host h;
  switch (u.host_type()) {
    case boost::urls::host_type::ipv6:
      h.kind = Host::Kind::Ipv6;
      h.ipv6 = u.host_ipv6_address().to_bytes();
      return h;
    case boost::urls::host_type::ipvfuture: return unexpected(std::string(kInvalidIpv6));
    default: break;
  }
  // Percent-decoded (Boost.URL has checked every escape).
  std::string name = u.host();
  if (name.empty()) return unexpected(std::string(kEmptyHost));
  for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (unsigned char c : name)
    if (forbidden_in_domain(c)) return unexpected(std::string(kInvalidDomainCharacter));
  if (ends_in_a_number(name)) {
    auto v4 = ipv4_address(name);
    if (!v4) return unexpected(std::string(kInvalidIpv4));
    h.kind = Host::Kind::Ipv4;
    h.ipv4 = *v4;
    return h;
  }
  h.domain = std::move(name);
  return h;
}

bool is_loopback(const Host& h, bool v4_mapped) {
  switch (h.kind) {
    case Host::Kind::Domain: return h.domain == "localhost";
    case Host::Kind::Ipv4: return (h.ipv4 >> 24) == 127;
    case Host::Kind::Ipv6: {
      const auto& b = h.ipv6;
      const bool zeros_to_10 = std::all_of(b.begin(), b.begin() + 10, [](unsigned char c) { return c == 0; });
      if (zeros_to_10 && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 1) return true;
      return v4_mapped && zeros_to_10 && b[10] == 0xff && b[11] == 0xff && b[12] == 127;
    }
  }
  return false;
}

std::string address_text(const Host& h) {
  switch (h.kind) {
    case Host::Kind::Ipv4:
      return std::to_string(h.ipv4 >> 24) + "." + std::to_string((h.ipv4 >> 16) & 255) + "." +
             std::to_string((h.ipv4 >> 8) & 255) + "." + std::to_string(h.ipv4 & 255);
    case Host::Kind::Ipv6: return boost::urls::ipv6_address(h.ipv6).to_string();
    case Host::Kind::Domain: break;
  }
  return h.domain;
}

Expected<boost::urls::url> parse(std::string_view text) {
  return checked(boost::urls::parse_absolute_uri(text));
}

Expected<boost::urls::url> parse_reference(std::string_view text) {
  return checked(boost::urls::parse_uri_reference(text));
}

std::string without_password(std::string_view text) {
  auto u = boost::urls::parse_uri_reference(text);
  if (!u || !u->has_password()) return std::string(text);
  boost::urls::url shown(*u);
  shown.set_encoded_password("***");
  return std::string(shown.buffer());
}

}  // namespace marnox::util::web_url
