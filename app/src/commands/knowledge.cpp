// The knowledge commands: entries, the AI set-up, backup settings, backup runs and versions,
// and snapshots. None names a node: the node of the active link answers. Each reads its
// arguments, builds one client message and queues it, resolving with null once it is
// queued; a record argument is decoded and written again, so keys it does not define are
// dropped and its defaults are filled in. The answers reach the page only as events.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "send_request.hpp"

namespace marnox::app::knowledge {
namespace {

namespace client = protocol::client;

// ---- entries -----------------------------------------------------------------------------------

Task<Status<>> knowledge_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListKnowledge{});
  co_return co_await std::move(task);
}

struct SaveArgs {
  protocol::KnowledgeEntry entry;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", field("entry", &SaveArgs::entry));

Task<Status<>> knowledge_save(CallContext& ctx, const SaveArgs& a) {
  auto task = send_request(ctx, client::SaveKnowledge{a.entry});
  co_return co_await std::move(task);
}

// ---- AI set-up and backups -------------------------------------------------------------------------

Task<Status<>> ai_setup_get(CallContext& ctx) {
  auto task = send_request(ctx, client::GetAiSetup{});
  co_return co_await std::move(task);
}

struct FixArgs {
  std::optional<bool> enabled;
};
MARNOX_RECORD(FixArgs, "FixArgs", field("enabled", &FixArgs::enabled));

Task<Status<>> ai_setup_fix(CallContext& ctx, const FixArgs& a) {
  auto task = send_request(ctx, client::FixAiSetup{a.enabled});
  co_return co_await std::move(task);
}

struct BackupSettingsArgs {
  protocol::BackupSettings settings;
};
MARNOX_RECORD(BackupSettingsArgs, "BackupSettingsArgs", field("settings", &BackupSettingsArgs::settings));

Task<Status<>> backup_settings_save(CallContext& ctx, const BackupSettingsArgs& a) {
  auto task = send_request(ctx, client::SaveBackupSettings{a.settings});
  co_return co_await std::move(task);
}

Task<Status<>> backup_run(CallContext& ctx) {
  auto task = send_request(ctx, client::RunBackup{});
  co_return co_await std::move(task);
}

Task<Status<>> backup_versions_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListBackupVersions{});
  co_return co_await std::move(task);
}

struct VersionArgs {
  std::string id;
};
MARNOX_RECORD(VersionArgs, "VersionArgs", field("id", &VersionArgs::id));

// The id is the node's own: sent as given, blanks and all.
Task<Status<>> backup_version_restore(CallContext& ctx, const VersionArgs& a) {
  auto task = send_request(ctx, client::RestoreBackupVersion{a.id});
  co_return co_await std::move(task);
}

// ---- snapshots ---------------------------------------------------------------------------------------

Task<Status<>> knowledge_snapshot_export(CallContext& ctx) {
  auto task = send_request(ctx, client::ExportKnowledgeSnapshot{});
  co_return co_await std::move(task);
}

struct RestoreArgs {
  protocol::KnowledgeSnapshot snapshot;
};
MARNOX_RECORD(RestoreArgs, "RestoreArgs", field("snapshot", &RestoreArgs::snapshot));

Task<Status<>> knowledge_snapshot_restore(CallContext& ctx, const RestoreArgs& a) {
  auto task = send_request(ctx, client::RestoreKnowledgeSnapshot{a.snapshot});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    command<&knowledge_list>("knowledge_list", kRepeats),
    command<&knowledge_save>("knowledge_save", kRepeats),
    command<&ai_setup_get>("ai_setup_get", kRepeats),
    command<&ai_setup_fix>("ai_setup_fix", kRepeats),
    command<&backup_settings_save>("backup_settings_save", kRepeats),
    command<&backup_run>("backup_run", kRepeats),
    command<&backup_versions_list>("backup_versions_list", kRepeats),
    command<&backup_version_restore>("backup_version_restore", kRepeats),
    command<&knowledge_snapshot_export>("knowledge_snapshot_export", kRepeats),
    command<&knowledge_snapshot_restore>("knowledge_snapshot_restore", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::knowledge
