// Feeds arbitrary text to the reader of the per-project state file (what load_all makes of
// the file). A state that reads, saved as save_all writes it, reads back the same; the
// clean-up of its lists keeps what it keeps when done twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "marnox/app/project_data.hpp"
#include "marnox/protocol/codec.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::app::project_data;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<ProjectUiState> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    if (auto s = marnox::protocol::from_json<ProjectUiState>(text)) first = std::move(*s);
  }
  if (!first) return 0;
  const std::string saved = marnox::protocol::to_json_pretty(*first);
  auto second = marnox::protocol::from_json<ProjectUiState>(saved);
  require(second.has_value(), "a saved project state does not read", saved);
  require(*second == *first, "a saved project state reads differently", saved);
  for (const auto& [project, runners] : first->runners) {
    auto once = sanitize_runners(runners);
    require(once.size() <= runners.size(), "cleaning runners added some", project);
    require(sanitize_runners(once) == once, "cleaning runners twice changes them", project);
  }
  for (const auto& [project, entries] : first->command_usage) {
    auto once = sanitize_entries(entries);
    require(once.size() <= entries.size(), "cleaning command counts added some", project);
    require(sanitize_entries(once) == once, "cleaning command counts twice changes them", project);
  }
  return 0;
}
