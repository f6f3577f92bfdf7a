// The notes vault commands and the notes settings and sync commands. Each reads its
// arguments in order, makes its one check (the Base64 of an upload, the direction of a
// sync), builds one client message and queues it; it resolves with null once the message is
// queued. The node's answer reaches the user interface only as an event, so nothing waits
// for it here. `nodeId` travels as the text the page gave: it names a node to the node,
// which reads it, so it is neither parsed nor trimmed here.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "send_request.hpp"

namespace marnox::app::notes {
namespace {

namespace client = protocol::client;
using Node = std::optional<std::string>;

// ---- the vault ---------------------------------------------------------------------------------

struct NodeArgs {
  Node node_id;
};
MARNOX_RECORD(NodeArgs, "NodeArgs", field("nodeId", &NodeArgs::node_id));

Task<Status<>> list_notes(CallContext& ctx, const NodeArgs& a) {
  auto task = send_request(ctx, client::ListNotes{a.node_id});
  co_return co_await std::move(task);
}

struct PathArgs {
  std::string path;
  Node node_id;
};
MARNOX_RECORD(PathArgs, "PathArgs", field("path", &PathArgs::path), field("nodeId", &PathArgs::node_id));

Task<Status<>> read_note(CallContext& ctx, const PathArgs& a) {
  auto task = send_request(ctx, client::ReadNote{a.path, a.node_id});
  co_return co_await std::move(task);
}

Task<Status<>> read_note_binary(CallContext& ctx, const PathArgs& a) {
  auto task = send_request(ctx, client::ReadNoteBinary{a.path, a.node_id});
  co_return co_await std::move(task);
}

struct WriteArgs {
  std::string path;
  std::string content;
  std::optional<std::string> base_sha256;
  Node node_id;
};
MARNOX_RECORD(WriteArgs, "WriteArgs", field("path", &WriteArgs::path), field("content", &WriteArgs::content),
              field("baseSha256", &WriteArgs::base_sha256), field("nodeId", &WriteArgs::node_id));

// Without a base the node writes unconditionally; the message then has no `base_sha256`.
Task<Status<>> write_note(CallContext& ctx, const WriteArgs& a) {
  auto task = send_request(ctx, client::WriteNote{a.path, a.content, a.base_sha256, a.node_id});
  co_return co_await std::move(task);
}

struct ActionArgs {
  std::string path;
  std::string request_id;
  Node node_id;
};
MARNOX_RECORD(ActionArgs, "ActionArgs", field("path", &ActionArgs::path), field("requestId", &ActionArgs::request_id),
              field("nodeId", &ActionArgs::node_id));

Task<Status<>> create_note(CallContext& ctx, const ActionArgs& a) {
  auto task = send_request(ctx, client::CreateNote{a.path, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

Task<Status<>> delete_note(CallContext& ctx, const ActionArgs& a) {
  auto task = send_request(ctx, client::DeleteNote{a.path, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

Task<Status<>> create_folder(CallContext& ctx, const ActionArgs& a) {
  auto task = send_request(ctx, client::CreateFolder{a.path, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

struct UploadArgs {
  std::string path;
  std::string data_base64;
  std::string request_id;
  Node node_id;
};
MARNOX_RECORD(UploadArgs, "UploadArgs", field("path", &UploadArgs::path), field("dataBase64", &UploadArgs::data_base64),
              field("requestId", &UploadArgs::request_id), field("nodeId", &UploadArgs::node_id));

// Only canonical Base64 passes, so the bytes go out as the very text the page gave.
Task<Status<>> upload_note(CallContext& ctx, const UploadArgs& a) {
  auto bytes = protocol::base64_field::decode(a.data_base64);
  if (!bytes) co_return unexpected("invalid base64 payload: " + bytes.error());
  auto task = send_request(ctx, client::UploadNote{a.path, protocol::Base64Bytes{std::move(*bytes)}, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

struct MoveArgs {
  std::string from;
  std::string to;
  std::string request_id;
  Node node_id;
};
MARNOX_RECORD(MoveArgs, "MoveArgs", field("from", &MoveArgs::from), field("to", &MoveArgs::to),
              field("requestId", &MoveArgs::request_id), field("nodeId", &MoveArgs::node_id));

Task<Status<>> rename_note(CallContext& ctx, const MoveArgs& a) {
  auto task = send_request(ctx, client::RenameNote{a.from, a.to, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

Task<Status<>> copy_note(CallContext& ctx, const MoveArgs& a) {
  auto task = send_request(ctx, client::CopyNote{a.from, a.to, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

struct SearchArgs {
  std::string query;
  std::string request_id;
  Node node_id;
};
MARNOX_RECORD(SearchArgs, "SearchArgs", field("query", &SearchArgs::query), field("requestId", &SearchArgs::request_id),
              field("nodeId", &SearchArgs::node_id));

Task<Status<>> search_notes(CallContext& ctx, const SearchArgs& a) {
  auto task = send_request(ctx, client::SearchNotes{a.query, a.request_id, a.node_id});
  co_return co_await std::move(task);
}

// ---- settings and sync ----------------------------------------------------------------------------

Task<Status<>> get_notes_settings(CallContext& ctx, const NodeArgs& a) {
  auto task = send_request(ctx, client::GetNotesSettings{a.node_id});
  co_return co_await std::move(task);
}

// The bucket's keys go to the node and nowhere else: their fields are masked in every
// diagnostic text of the arguments and of the message.
struct SettingsArgs {
  bool enabled = false;
  std::string local_dir;
  std::string user;
  std::string bucket;
  std::string endpoint;
  std::string region;
  std::optional<std::string> access_key;
  std::optional<std::string> secret_key;
  std::uint64_t sync_interval_secs = 0;
  Node node_id;
};
MARNOX_RECORD(SettingsArgs, "SettingsArgs", field("enabled", &SettingsArgs::enabled),
              field("localDir", &SettingsArgs::local_dir), field("user", &SettingsArgs::user),
              field("bucket", &SettingsArgs::bucket), field("endpoint", &SettingsArgs::endpoint),
              field("region", &SettingsArgs::region), field("accessKey", &SettingsArgs::access_key, protocol::Masked),
              field("secretKey", &SettingsArgs::secret_key, protocol::Masked),
              field("syncIntervalSecs", &SettingsArgs::sync_interval_secs), field("nodeId", &SettingsArgs::node_id));

Task<Status<>> set_notes_settings(CallContext& ctx, const SettingsArgs& a) {
  auto task = send_request(ctx, client::SetNotesSettings{a.enabled, a.local_dir, a.user, a.bucket, a.endpoint, a.region,
                                                 a.access_key, a.secret_key, a.sync_interval_secs, a.node_id});
  co_return co_await std::move(task);
}

struct SyncArgs {
  std::string direction;
  Node node_id;
};
MARNOX_RECORD(SyncArgs, "SyncArgs", field("direction", &SyncArgs::direction), field("nodeId", &SyncArgs::node_id));

// The three names byte for byte: no case folding, no trimming.
std::optional<protocol::NotesSyncDirection> direction_of(std::string_view text) {
  using D = protocol::NotesSyncDirection;
  if (text == "pull") return D::Pull;
  if (text == "push") return D::Push;
  if (text == "both") return D::Both;
  return std::nullopt;
}

Task<Status<>> sync_notes(CallContext& ctx, const SyncArgs& a) {
  auto direction = direction_of(a.direction);
  if (!direction) co_return unexpected("invalid sync direction: " + a.direction);
  auto task = send_request(ctx, client::SyncNotes{*direction, a.node_id});
  co_return co_await std::move(task);
}

Task<Status<>> test_notes_s3(CallContext& ctx, const NodeArgs& a) {
  auto task = send_request(ctx, client::TestNotesS3{a.node_id});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    command<&list_notes>("list_notes", kRepeats),
    command<&read_note>("read_note", kRepeats),
    command<&read_note_binary>("read_note_binary", kRepeats),
    command<&write_note>("write_note", kRepeats),
    command<&create_note>("create_note", kRepeats),
    command<&upload_note>("upload_note", kRepeats),
    command<&delete_note>("delete_note", kRepeats),
    command<&rename_note>("rename_note", kRepeats),
    command<&copy_note>("copy_note", kRepeats),
    command<&create_folder>("create_folder", kRepeats),
    command<&search_notes>("search_notes", kRepeats),
    command<&get_notes_settings>("get_notes_settings", kRepeats),
    command<&set_notes_settings>("set_notes_settings", kRepeats),
    command<&sync_notes>("sync_notes", kRepeats),
    command<&test_notes_s3>("test_notes_s3", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::notes
