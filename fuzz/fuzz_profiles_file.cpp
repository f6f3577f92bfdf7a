// Feeds arbitrary text to the profiles file's reader (what load_profiles makes of the
// file) and to the reader of a profile handed over by the page. A list that reads, saved
// as the application saves it, reads back to the same list, but for one rule of the file's
// oldest layout: a profile saved without nodes reads back with the default node.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>

#include "marnox/app/profiles.hpp"
#include "marnox/protocol/codec.hpp"
#include "profiles/profiles_text.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::app;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<ConnectionProfile>> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    first = profiles::read_profiles_text(text);
  }
  if (first) {
    const std::string saved = profiles::render_profiles(*first);
    auto second = profiles::read_profiles_text(saved);
    require(second.has_value(), "a saved profiles file does not read", saved);
    auto expected = *first;
    for (auto& p : expected)
      if (p.nodes.empty()) {
        NodeEntry n;
        n.address = "127.0.0.1:9178";
        p.nodes.push_back(n);
      }
    require(*second == expected, "a saved profiles file reads differently", saved);
  }

  boost::system::error_code ec;
  const auto v = boost::json::parse(text, ec);
  if (ec) return 0;
  auto arg = profiles::read_profile_arg(v);
  if (!arg) return 0;
  const std::string sent = marnox::protocol::to_json(*arg);
  auto again = profiles::read_profile_arg(boost::json::parse(sent));
  // The legacy "addresses" are read, never written.
  auto expected = *arg;
  expected.addresses.clear();
  require(again.has_value() && *again == expected, "a profile argument written again reads differently", sent);
  return 0;
}
