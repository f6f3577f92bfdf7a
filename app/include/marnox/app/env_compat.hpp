#pragma once
// Settings from the environment live under two prefixes: the current MARNOX_ and the
// older KOLM_. These helpers make both generations of names agree.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::env_compat {

inline constexpr std::string_view kPrefix = "MARNOX_";
inline constexpr std::string_view kLegacyPrefix = "KOLM_";

struct NotPresent {};
struct NotUnicode {
  std::string raw;
};
using VarError = std::variant<NotPresent, NotUnicode>;

// Copies every setting given under either prefix to both names (the current name wins).
// Must run while the process has one thread.
void prepare_process_env();

// Reads MARNOX_<suffix>, else KOLM_<suffix>.
Expected<std::string, VarError> var(std::string_view suffix);

// The value of a setting, or nothing when absent or not UTF-8.
std::optional<std::string> var_opt(std::string_view suffix);

}  // namespace marnox::app::env_compat
