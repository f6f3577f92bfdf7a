#include "marnox/util/web_url.hpp"

#include <boost/url/parse.hpp>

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

Expected<boost::urls::url_view> checked(boost::system::result<boost::urls::url_view> r) {
  if (!r) return unexpected(r.error().message());
  if (auto ok = check_port(*r); !ok) return unexpected(std::move(ok.error()));
  return *r;
}

}  // namespace

Expected<boost::urls::url_view> parse(std::string_view text) {
  return checked(boost::urls::parse_absolute_uri(text));
}

Expected<boost::urls::url_view> parse_reference(std::string_view text) {
  return checked(boost::urls::parse_uri_reference(text));
}

}  // namespace marnox::util::web_url
