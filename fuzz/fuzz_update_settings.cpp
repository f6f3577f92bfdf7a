// Feeds arbitrary text to the reader of a node's update settings, the one JSON form of the
// node's answer, of what the page saves (read as command arguments are when the first
// byte is odd) and of the page's event. Settings that read, written again, read the same;
// their printed form does not depend on the token; a manifest address is checked by the update
// policy without harm.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/updates.hpp"
#include "marnox/util/remote_update.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::protocol;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool as_argument = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<ArgumentReadingScope> scope;
  if (as_argument) scope.emplace();
  std::optional<RemoteUpdateSettings> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    if (auto s = from_json<RemoteUpdateSettings>(text)) first = std::move(*s);
  }
  if (!first) return 0;
  const std::string written = to_json(*first);
  auto second = from_json<RemoteUpdateSettings>(written);
  require(second.has_value() && *second == *first, "settings written again read differently", written);
  auto third = from_json_value<RemoteUpdateSettings>(to_json_value(*first));
  require(third.has_value() && *third == *first, "settings as a JSON value read differently", written);
  if (first->token) {
    auto other = *first;
    other.token = "x";
    require(debug_text(other) == debug_text(*first), "the printed settings show the token");
  }
  if (first->manifest_url) {
    (void)marnox::util::remote_update::ensure_update_url_allowed(*first->manifest_url);
    (void)marnox::util::remote_update::resolve_artifact_url(*first->manifest_url, "artifact.bin");
  }
  return 0;
}
