// Feeds arbitrary text to the cloud account file's reader. An account that reads, saved as
// the application saves it, reads back the same; its printed form does not depend on the token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/account_text.hpp"
#include "marnox/app/cloud.hpp"
#include "marnox/protocol/codec.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::app;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<cloud::AccountFile> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    first = cloud::read_account_text(text);
  }
  if (!first) return 0;
  const std::string saved = cloud::render_account(*first);
  auto second = cloud::read_account_text(saved);
  require(second.has_value(), "a saved account file does not read", saved);
  require(*second == *first, "a saved account file reads differently", saved);
  // The printed form does not depend on what the token holds.
  if (first->token) {
    auto other = *first;
    other.token = "x";
    require(marnox::protocol::debug_text(other) == marnox::protocol::debug_text(*first),
            "the account's printed form shows its token");
  }
  return 0;
}
