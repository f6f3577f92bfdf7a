// The per-project user-interface state on this computer: usage, runner buttons and command
// usage. No link is needed; the file work runs on the worker that runs the command.
#include <chrono>

#include "files_rows.hpp"
#include "marnox/app/project_data.hpp"
#include "marnox/protocol/codec_impl.hpp"

namespace marnox::app::files {
namespace {

namespace pd = project_data;

using protocol::Uuid;

// The project is keyed by its id in canonical form, whatever form was given; the UUID
// reader's own text is the whole failure of a malformed one.
struct ProjectArgs {
  Uuid project_id;
};
MARNOX_RECORD(ProjectArgs, "ProjectArgs", camel_case_keys, field<&ProjectArgs::project_id>().on_page(PageIdText));

// A project's whole list of one kind, which replaces the one saved on this computer.
template <class Entry>
struct EntriesArgs {
  Uuid project_id;
  std::vector<Entry> entries;
};
using RunnersArgs = EntriesArgs<pd::ProjectRunnerEntry>;
MARNOX_RECORD(RunnersArgs, "RunnersArgs", camel_case_keys,
              field<&RunnersArgs::project_id>().on_page(PageIdText),
              field<&RunnersArgs::entries>());
using CommandUsageArgs = EntriesArgs<pd::ProjectCommandUsageEntry>;
MARNOX_RECORD(CommandUsageArgs, "CommandUsageArgs", camel_case_keys,
              field<&CommandUsageArgs::project_id>().on_page(PageIdText),
              field<&CommandUsageArgs::entries>());

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Task<Expected<pd::UsageMap>> load_project_usage(CallContext&) {
  co_return pd::load_project_usage();
}

Task<Expected<pd::ProjectUsageEntry>> record_project_usage(CallContext&, const ProjectArgs& a) {
  co_return pd::record_project_usage(a.project_id.to_string(), now_ms());
}

Task<Status<>> forget_project_usage(CallContext&, const ProjectArgs& a) {
  co_return pd::forget_project_usage(a.project_id.to_string());
}

Task<Expected<std::vector<pd::ProjectRunnerEntry>>> load_project_runners(CallContext&, const ProjectArgs& a) {
  co_return pd::load_project_runners(a.project_id.to_string());
}

Task<Status<>> save_project_runners(CallContext&, const RunnersArgs& a) {
  co_return pd::save_project_runners(a.project_id.to_string(), a.entries);
}

Task<Expected<std::vector<pd::ProjectCommandUsageEntry>>> load_project_command_usage(CallContext&,
                                                                                     const ProjectArgs& a) {
  co_return pd::load_project_command_usage(a.project_id.to_string());
}

Task<Status<>> save_project_command_usage(CallContext&, const CommandUsageArgs& a) {
  co_return pd::save_project_command_usage(a.project_id.to_string(), a.entries);
}

// Entries in the arguments arrive already parsed, so a repeated key keeps the later value.
const CommandRow kProjectDataRows[] = {
    command<&load_project_usage>("load_project_usage"),
    command<&record_project_usage, &bare_id_fault>("record_project_usage"),
    command<&forget_project_usage, &bare_id_fault>("forget_project_usage"),
    command<&load_project_runners, &bare_id_fault>("load_project_runners"),
    command<&save_project_runners, &bare_id_fault>("save_project_runners", Repeats::LastWins),
    command<&load_project_command_usage, &bare_id_fault>("load_project_command_usage"),
    command<&save_project_command_usage, &bare_id_fault>("save_project_command_usage", Repeats::LastWins),
};

}  // namespace

std::span<const CommandRow> project_data_rows() { return kProjectDataRows; }

}  // namespace marnox::app::files
