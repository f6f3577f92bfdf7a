// The knowledge commands: entries, the AI set-up, backup settings, backup runs and versions,
// and snapshots. None names a node: the node of the active link answers. Each reads its
// arguments, builds one client message and queues it, resolving with null once it is
// queued; a record argument is decoded and written again, so keys it does not define are
// dropped and its defaults are filled in. The answers reach the page only as events.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"

namespace marnox::app::knowledge {
namespace {

namespace client = protocol::client;

// ---- entries -----------------------------------------------------------------------------------

// ---- AI set-up and backups -------------------------------------------------------------------------

// ---- snapshots ---------------------------------------------------------------------------------------

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListKnowledge>("knowledge_list", kRepeats),
    forward<client::SaveKnowledge>("knowledge_save", kRepeats),
    forward<client::GetAiSetup>("ai_setup_get", kRepeats),
    forward<client::FixAiSetup>("ai_setup_fix", kRepeats),
    forward<client::SaveBackupSettings>("backup_settings_save", kRepeats),
    forward<client::RunBackup>("backup_run", kRepeats),
    forward<client::ListBackupVersions>("backup_versions_list", kRepeats),
    // The id is the node's own: sent as given, blanks and all.
    forward<client::RestoreBackupVersion>("backup_version_restore", kRepeats),
    forward<client::ExportKnowledgeSnapshot>("knowledge_snapshot_export", kRepeats),
    forward<client::RestoreKnowledgeSnapshot>("knowledge_snapshot_restore", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::knowledge
