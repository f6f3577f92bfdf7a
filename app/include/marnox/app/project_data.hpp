#pragma once
// A little per-project data of the user interface, kept on this computer in
// "project-ui-state.json": how often and when each project was used, its runner buttons and
// the usage counts of the commands run in it. Every operation reads the whole file, changes
// it and writes it whole again under one process-wide lock; there is no copy in memory.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::project_data {

struct ProjectUsageEntry {
  std::uint64_t count = 0;
  std::int64_t last_used_at_ms = 0;
  bool operator==(const ProjectUsageEntry&) const = default;
};
MARNOX_RECORD(ProjectUsageEntry, "ProjectUsageEntry",
              field<&ProjectUsageEntry::count>(protocol::DefaultWhenMissing),
              field<&ProjectUsageEntry::last_used_at_ms>(protocol::DefaultWhenMissing));

struct ProjectRunnerEntry {
  std::string id;
  std::string label;
  std::string command;
  std::string cwd;
  bool custom = false;
  bool pinned = false;
  bool operator==(const ProjectRunnerEntry&) const = default;
};
MARNOX_RECORD(ProjectRunnerEntry, "ProjectRunnerEntry",
              field<&ProjectRunnerEntry::id>(),
              field<&ProjectRunnerEntry::label>(),
              field<&ProjectRunnerEntry::command>(),
              field<&ProjectRunnerEntry::cwd>(protocol::DefaultWhenMissing),
              field<&ProjectRunnerEntry::custom>(protocol::DefaultWhenMissing),
              field<&ProjectRunnerEntry::pinned>(protocol::DefaultWhenMissing));

struct ProjectCommandUsageEntry {
  std::string command;
  std::uint64_t count = 0;
  bool pinned = false;
  bool operator==(const ProjectCommandUsageEntry&) const = default;
};
MARNOX_RECORD(ProjectCommandUsageEntry, "ProjectCommandUsageEntry",
              field<&ProjectCommandUsageEntry::command>(),
              field<&ProjectCommandUsageEntry::count>(),
              field<&ProjectCommandUsageEntry::pinned>(protocol::DefaultWhenMissing));

// The file's content. Keys are project ids compared byte for byte.
struct ProjectUiState {
  std::map<std::string, std::vector<ProjectCommandUsageEntry>> command_usage;
  std::map<std::string, ProjectUsageEntry> project_usage;
  std::map<std::string, std::vector<ProjectRunnerEntry>> runners;
  bool operator==(const ProjectUiState&) const = default;
};
MARNOX_RECORD(ProjectUiState, "ProjectUiState",
              field<&ProjectUiState::command_usage>(protocol::DefaultWhenMissing),
              field<&ProjectUiState::project_usage>(protocol::DefaultWhenMissing),
              field<&ProjectUiState::runners>(protocol::DefaultWhenMissing));

using UsageMap = std::map<std::string, ProjectUsageEntry>;

// $MARNOX_PROJECT_UI_STATE_PATH (or the KOLM_ name) exactly as set, else
// "project-ui-state.json" beside the profiles file.
std::filesystem::path state_path();

// A missing, unreadable or malformed file is the empty state; never fails.
ProjectUiState load_all(const std::filesystem::path& path);
// Through a temporary file, flushed and renamed over `path`. A file there that cannot be
// read or does not decode is first moved aside as "<path>.corrupt-<UTC time>", with a
// warning. Errors:
// "failed to create {dir}", "failed to serialize project UI state", "failed to write {path}".
Status<> save_all(const std::filesystem::path& path, const ProjectUiState& state);

// Trimmed; only entries with an id and a command that are custom or pinned; the later of
// one id wins; ascending by id.
std::vector<ProjectRunnerEntry> sanitize_runners(std::vector<ProjectRunnerEntry> entries);
// Trimmed commands, blank ones dropped; one entry per command with the counts added
// (saturating) and pinned when any was; ascending by command.
std::vector<ProjectCommandUsageEntry> sanitize_entries(std::vector<ProjectCommandUsageEntry> entries);

UsageMap load_project_usage();
Expected<ProjectUsageEntry> record_project_usage(const std::string& project, std::int64_t now_ms);
Status<> forget_project_usage(const std::string& project);
std::vector<ProjectRunnerEntry> load_project_runners(const std::string& project);
Status<> save_project_runners(const std::string& project, std::vector<ProjectRunnerEntry> entries);
std::vector<ProjectCommandUsageEntry> load_project_command_usage(const std::string& project);
Status<> save_project_command_usage(const std::string& project, std::vector<ProjectCommandUsageEntry> entries);

}  // namespace marnox::app::project_data

MARNOX_CODEC_EXTERN(marnox::app::project_data::ProjectUsageEntry)
MARNOX_CODEC_EXTERN(marnox::app::project_data::ProjectRunnerEntry)
MARNOX_CODEC_EXTERN(marnox::app::project_data::ProjectCommandUsageEntry)
MARNOX_CODEC_EXTERN(marnox::app::project_data::ProjectUiState)
MARNOX_CODEC_EXTERN(std::vector<marnox::app::project_data::ProjectRunnerEntry>)
MARNOX_CODEC_EXTERN(std::vector<marnox::app::project_data::ProjectCommandUsageEntry>)
MARNOX_CODEC_EXTERN(marnox::app::project_data::UsageMap)
