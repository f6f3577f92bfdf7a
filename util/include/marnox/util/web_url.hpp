#pragma once
// Reading URLs that come from outside (settings, the page, a node, a redirect): Boost.URL's
// grammar, held to the rule of the WHATWG URL Standard that it lacks. Boost.URL takes any
// run of digits as a port; a port above 65535 names no socket and fails here, so a URL such
// as "http://127.0.0.1:99999" is never taken for a loopback address. Every place that reads
// a URL reads it through these.
#include <boost/url/url_view.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::web_url {

// The message of a port out of range.
inline constexpr std::string_view kInvalidPort = "invalid port number";

// An absolute URL ("scheme:..."), viewing `text`; or the reader's message.
Expected<boost::urls::url_view> parse(std::string_view text);
// An absolute URL or a reference relative to a base, viewing `text`; or the reader's message.
Expected<boost::urls::url_view> parse_reference(std::string_view text);
// The number of the port digits of a URL (leading zeros allowed), or none above 65535.
std::optional<std::uint16_t> port_number(std::string_view digits);
// The port rule alone, for a URL built by resolving one against another.
Status<> check_port(boost::urls::url_view u);

}  // namespace marnox::util::web_url
