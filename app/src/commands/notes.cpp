// The notes vault commands and the notes settings and sync commands. Each reads its
// arguments in order, makes its one check (the Base64 of an upload, the direction of a
// sync), builds one client message and queues it; it resolves with null once the message is
// queued. The node's answer reaches the user interface only as an event, so nothing waits
// for it here. `nodeId` travels as the text the page gave: it names a node to the node,
// which reads it, so it is neither parsed nor trimmed here.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"

namespace marnox::app::notes {
namespace {

namespace client = protocol::client;

// ---- the vault ---------------------------------------------------------------------------------

// The bytes are decoded once every argument is read, a bad text failing with a text of its
// own; only canonical Base64 passes, so the bytes go out as the very text the page gave.
struct NoteUpload : PageRecord<client::UploadNote> {};
MARNOX_RECORD(NoteUpload, "UploadNote", field<&NoteUpload::path>(),
              field<&NoteUpload::data>("data_base64").on_page_as<std::string, &base64_payload>(),
              field<&NoteUpload::request_id>(), field<&NoteUpload::node_id>());

// ---- settings and sync ----------------------------------------------------------------------------

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListNotes>("list_notes", kRepeats),
    forward<client::ReadNote>("read_note", kRepeats),
    forward<client::ReadNoteBinary>("read_note_binary", kRepeats),
    // Without a base the node writes unconditionally; the message then has no `base_sha256`.
    forward<client::WriteNote>("write_note", kRepeats),
    forward<client::CreateNote>("create_note", kRepeats),
    forward<NoteUpload>("upload_note", kRepeats),
    forward<client::DeleteNote>("delete_note", kRepeats),
    forward<client::RenameNote>("rename_note", kRepeats),
    forward<client::CopyNote>("copy_note", kRepeats),
    forward<client::CreateFolder>("create_folder", kRepeats),
    forward<client::SearchNotes>("search_notes", kRepeats),
    forward<client::GetNotesSettings>("get_notes_settings", kRepeats),
    // The bucket's keys go to the node and nowhere else: their fields are masked in every
    // diagnostic text of the arguments and of the message.
    forward<client::SetNotesSettings>("set_notes_settings", kRepeats),
    // The direction is one of three names byte for byte (no case folding, no trimming); any
    // other fails with a text of its own once every argument is read.
    forward<client::SyncNotes>("sync_notes", kRepeats),
    forward<client::TestNotesS3>("test_notes_s3", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::notes
