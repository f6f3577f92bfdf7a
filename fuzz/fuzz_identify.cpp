// Feeds arbitrary text to the reader of a node's answer at GET /identify, as the probe
// reads the body. What reads, written as a node writes it, reads the same; only a
// well-formed identity is kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/util/http.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::util;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<http::Identify> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    boost::system::error_code ec;
    auto v = boost::json::parse(text, ec);
    if (ec) return 0;
    first = http::parse_identify(v);
  }
  if (!first) return 0;
  require(!first->version.empty(), "an answer without a version reads");
  if (first->identity) {
    require(first->identity->size() == 64 &&
                first->identity->find_first_not_of("0123456789abcdef") == std::string::npos,
            "a malformed identity is kept", *first->identity);
  }
  boost::json::object o;
  o["version"] = first->version;
  if (first->name) o["name"] = *first->name;
  if (first->identity) o["identity"] = *first->identity;
  const std::string written = boost::json::serialize(o);
  auto second = http::parse_identify(boost::json::parse(written));
  require(second.has_value() && *second == *first, "an answer written again reads differently", written);
  return 0;
}
