#pragma once
// Small routines shared by command bodies and the connection code.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/app/task.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/util/identity.hpp"

namespace marnox::app {

namespace identity = util::identity;

class AppState;

namespace commands {
// The relay URL stored for a tunnel endpoint id (first match in stored order; only the
// named profile when a name is given).
Task<std::optional<std::string>> relay_url_for_endpoint(std::shared_ptr<AppState> state, std::string endpoint_id,
                                                        std::optional<std::string> profile_name);
}  // namespace commands

// Strips the extended-length prefixes of Windows paths; other paths are unchanged.
std::filesystem::path plain_path(std::filesystem::path p);

namespace fs_util {
// Total byte size of the regular files under `root`, links not followed; never fails.
std::uint64_t directory_size(const std::filesystem::path& root);
}  // namespace fs_util

// Lower-case hex of SHA-256 over `data`.
std::string sha256_hex(std::string_view data);

}  // namespace marnox::app
