#include "marnox/app/project_data.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <system_error>

#include "marnox/app/app_log.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/util/files.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::project_data::ProjectUsageEntry)
MARNOX_CODEC_INSTANTIATE(marnox::app::project_data::ProjectRunnerEntry)
MARNOX_CODEC_INSTANTIATE(marnox::app::project_data::ProjectCommandUsageEntry)
MARNOX_CODEC_INSTANTIATE(marnox::app::project_data::ProjectUiState)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::project_data::ProjectRunnerEntry>)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::project_data::ProjectCommandUsageEntry>)
MARNOX_CODEC_INSTANTIATE(marnox::app::project_data::UsageMap)

namespace fs = std::filesystem;

namespace marnox::app::project_data {
namespace {

// Serialises every load-change-save of the file within this process.
std::mutex g_file_lock;

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxCount - b ? kMaxCount : a + b; }

// Texts here are valid UTF-8 (the JSON reader checked them).
std::string trim(std::string_view s) { return std::string(base::utf8::trim_white_space(s)); }

// A file that exists but cannot be read or does not decode would be lost to the next save:
// it is moved aside, as the profiles file is. Nothing there, or a folder or device in its
// place, is not the user's state (the save then fails or replaces the device).
void set_aside_if_corrupt(const fs::path& path) {
  auto text = util::files::read_settings_file(path);
  if (!text && text.error() != util::files::SettingsMiss::Unreadable) return;
  if (text && protocol::from_json<ProjectUiState>(*text)) return;
  const auto aside = util::files::move_aside_corrupt(path);
  app_log::warn("project_data", text ? "project UI state does not decode; moved aside" : "project UI state cannot be read; moved aside",
                {{"path", path.string()},
                 {"moved_to", aside.to.string()},
                 {"error", aside.error ? aside.error.message() : ""}});
}

template <class F>
auto locked(F body) {
  const fs::path path = state_path();
  std::lock_guard lk(g_file_lock);
  return body(path);
}

}  // namespace

fs::path state_path() {
  if (auto v = env_compat::var("PROJECT_UI_STATE_PATH")) return fs::path(*v);
  fs::path p = profiles::profiles_path();
  p.replace_filename("project-ui-state.json");
  return p;
}

ProjectUiState load_all(const fs::path& path) {
  auto text = util::files::read_whole_file(path);
  if (!text) return {};
  auto state = protocol::from_json<ProjectUiState>(*text);
  if (!state) return {};
  return std::move(*state);
}

Status<> save_all(const fs::path& path, const ProjectUiState& state) {
  const fs::path dir = path.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return unexpected(fmt::format("failed to create {}", dir.string()));
  }
  const std::string text = protocol::to_json_pretty(state);
  set_aside_if_corrupt(path);
  const std::string failed = fmt::format("failed to write {}", path.string());
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return unexpected(failed);
  std::string_view rest = text;
  bool ok = true;
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return unexpected(failed);
  }
  return Unit{};
}

std::vector<ProjectRunnerEntry> sanitize_runners(std::vector<ProjectRunnerEntry> entries) {
  std::map<std::string, ProjectRunnerEntry> by_id;
  for (auto& e : entries) {
    e.id = trim(e.id);
    e.label = trim(e.label);
    e.command = trim(e.command);
    e.cwd = trim(e.cwd);
    if (e.id.empty() || e.command.empty() || !(e.custom || e.pinned)) continue;
    by_id[e.id] = std::move(e);
  }
  std::vector<ProjectRunnerEntry> out;
  out.reserve(by_id.size());
  for (auto& [_, e] : by_id) out.push_back(std::move(e));
  return out;
}

std::vector<ProjectCommandUsageEntry> sanitize_entries(std::vector<ProjectCommandUsageEntry> entries) {
  std::map<std::string, ProjectCommandUsageEntry> by_command;
  for (auto& e : entries) {
    std::string command = trim(e.command);
    if (command.empty()) continue;
    auto [it, fresh] = by_command.try_emplace(command, ProjectCommandUsageEntry{command, 0, false});
    it->second.count = saturating_add(it->second.count, e.count);
    it->second.pinned = it->second.pinned || e.pinned;
  }
  std::vector<ProjectCommandUsageEntry> out;
  out.reserve(by_command.size());
  for (auto& [_, e] : by_command) out.push_back(std::move(e));
  return out;
}

UsageMap load_project_usage() {
  return locked([](const fs::path& path) { return load_all(path).project_usage; });
}

Expected<ProjectUsageEntry> record_project_usage(const std::string& project, std::int64_t now_ms) {
  return locked([&](const fs::path& path) -> Expected<ProjectUsageEntry> {
    auto state = load_all(path);
    auto& entry = state.project_usage[project];
    entry.count = saturating_add(entry.count, 1);
    entry.last_used_at_ms = now_ms;
    const ProjectUsageEntry out = entry;
    if (auto s = save_all(path, state); !s) return unexpected(std::move(s.error()));
    return out;
  });
}

Status<> forget_project_usage(const std::string& project) {
  return locked([&](const fs::path& path) -> Status<> {
    auto state = load_all(path);
    if (state.project_usage.erase(project) == 0) return Unit{};
    return save_all(path, state);
  });
}

std::vector<ProjectRunnerEntry> load_project_runners(const std::string& project) {
  return locked([&](const fs::path& path) {
    auto state = load_all(path);
    auto it = state.runners.find(project);
    return it == state.runners.end() ? std::vector<ProjectRunnerEntry>{} : sanitize_runners(std::move(it->second));
  });
}

Status<> save_project_runners(const std::string& project, std::vector<ProjectRunnerEntry> entries) {
  return locked([&](const fs::path& path) -> Status<> {
    auto state = load_all(path);
    auto clean = sanitize_runners(std::move(entries));
    if (clean.empty())
      state.runners.erase(project);
    else
      state.runners[project] = std::move(clean);
    return save_all(path, state);
  });
}

std::vector<ProjectCommandUsageEntry> load_project_command_usage(const std::string& project) {
  return locked([&](const fs::path& path) {
    auto state = load_all(path);
    auto it = state.command_usage.find(project);
    return it == state.command_usage.end() ? std::vector<ProjectCommandUsageEntry>{}
                                           : sanitize_entries(std::move(it->second));
  });
}

Status<> save_project_command_usage(const std::string& project, std::vector<ProjectCommandUsageEntry> entries) {
  return locked([&](const fs::path& path) -> Status<> {
    auto state = load_all(path);
    auto clean = sanitize_entries(std::move(entries));
    if (clean.empty())
      state.command_usage.erase(project);
    else
      state.command_usage[project] = std::move(clean);
    return save_all(path, state);
  });
}

}  // namespace marnox::app::project_data
