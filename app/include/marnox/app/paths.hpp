#pragma once
// Private to the app library (app/src): per-user directories (XDG base directories) and
// starting helper programs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::paths {

inline constexpr const char* kIdentifier = "dev.quelt.marnox";

std::optional<std::filesystem::path> home_dir();
// $XDG_*_HOME when it holds an absolute path, else the usual folder under the home.
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> cache_home();

// The directories of the ("dev","quelt","Marnox") project triple: <home>/marnox.
std::optional<std::filesystem::path> project_data_dir();
std::optional<std::filesystem::path> project_config_dir();

// Starts `program args...` without a shell and without waiting; the child is reaped in
// the background. Error: the system's text for the failed start.
Status<> spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace marnox::app::paths
