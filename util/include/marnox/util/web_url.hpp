#pragma once
// Reading URLs that come from outside (settings, the page, a node, a redirect): Boost.URL's
// grammar, held to the rule of the WHATWG URL Standard that it lacks. Boost.URL takes any
// run of digits as a port; a port above 65535 names no socket and fails here, so a URL such
// as "http://127.0.0.1:99999" is never taken for a loopback address. Every place that reads
// a URL reads it through these.
//
// The host of a web URL (http, https, ws, wss, ftp) is read as that standard reads it, not
// as Boost.URL's grammar does: percent-decoded and in lower case, and taken for an IPv4
// address whenever its last label is a number, in every form the standard allows ("127.1",
// "0x7f.0.0.1", "2130706433", "127.0.0.1."). So "http://127.1/" is the loopback address
// 127.0.0.1, as a browser and the HTTP client take it, and "http://1.2.3.4.5/" is no URL.
//
// Boost.URL 1.81 ends a host at an IPv4 address it begins with: it reads
// "http://127.0.0.1.example.com:81/x" as the host 127.0.0.1 and the path
// ".example.com:81/x". The URLs read here have the host and port the text names.
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::web_url {

// The message of a port out of range.
inline constexpr std::string_view kInvalidPort = "invalid port number";
// The messages of a host that is none.
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";

// A web URL's host as the standard reads it.
struct Host {
  enum class Kind {
    Domain,
    Ipv4,
    Ipv6,
  };
  Kind kind = Kind::Domain;
  // Percent-decoded, ASCII letters in lower case. A name that is not ASCII once decoded is
  // kept as it is (the standard would map it with IDNA): it never names a loopback host.
  std::string domain;
  std::uint32_t ipv4 = 0;
  std::array<unsigned char, 16> ipv6{};
};

// Whether the scheme's URLs have a host read by the standard's host rules.
bool special_scheme(std::string_view scheme);
// The host of a URL of a special scheme; the reason it is none otherwise.
Expected<Host> host_of(boost::urls::url_view u);
// "localhost", 127.0.0.0/8 or ::1; with `v4_mapped`, also ::ffff:127.0.0.0/104.
bool is_loopback(const Host& h, bool v4_mapped);
// The host as a resolver takes it: the name, or the address in its usual text form (IPv6
// without brackets).
std::string address_text(const Host& h);

// An absolute URL ("scheme:..."); or the reader's message.
Expected<boost::urls::url> parse(std::string_view text);
// An absolute URL or a reference relative to a base; or the reader's message.
Expected<boost::urls::url> parse_reference(std::string_view text);
// The number of the port digits of a URL (leading zeros allowed), or none above 65535.
std::optional<std::uint16_t> port_number(std::string_view digits);
// The port rule alone, for a URL built by resolving one against another.
Status<> check_port(boost::urls::url_view u);
// The text to log or show for a URL that may carry a password ("https://u:pw@host/"): the
// password is "***", the rest as given. Text that is no URL, or has no password, is as it is.
std::string without_password(std::string_view text);

}  // namespace marnox::util::web_url
