// The 17 chat commands: each reads and checks its arguments, queues one message to the node
// and answers null. The node's answers come back later as chat events; nothing here waits
// for them or keeps any chat state.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "marnox/app/chat_commands.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "forward_row.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app::chats {

Expected<std::vector<protocol::ChatFileUpload>> decode_chat_files(const std::vector<ChatFileUploadInput>& files) {
  if (files.size() > kMaxPastedFiles)
    return unexpected("a chat message can contain at most " + std::to_string(kMaxPastedFiles) + " pasted files");
  std::vector<protocol::ChatFileUpload> out;
  out.reserve(files.size());
  std::size_t total = 0;
  for (const auto& f : files) {
    auto bytes = protocol::base64_field::decode(f.data_base64);
    if (!bytes) return unexpected("invalid base64 for " + f.name + ": " + bytes.error());
    if (bytes->size() > kMaxPastedFileBytes)
      return unexpected(f.name + " exceeds the " + std::to_string(kMaxPastedFileBytes >> 20) + " MiB pasted-file limit");
    total += bytes->size();
    if (total > kMaxPastedTotalBytes)
      return unexpected("pasted files exceed the " + std::to_string(kMaxPastedTotalBytes >> 20) + " MiB per-message limit");
    out.push_back(protocol::ChatFileUpload{f.name, protocol::Base64Bytes{std::move(*bytes)}});
  }
  return out;
}

namespace {

namespace client = protocol::client;
using protocol::Uuid;

// "invalid {what} id: {the UUID reader's description}"
std::string id_fault_of(std::string_view what, const std::string& uuid_error) {
  return "invalid " + std::string(what) + " id: " + uuid_error;
}

// The forwarding rows name the id by its key: `chat_id` is the chat id, each of
// `attachment_ids` an attachment id.
std::string id_fault(std::string_view key, const std::string& uuid_error) {
  if (key.ends_with("_ids")) key.remove_suffix(4);
  else if (key.ends_with("_id")) key.remove_suffix(3);
  return id_fault_of(key, uuid_error);
}

// Keyed by the members' names (the page reads them in camelCase all the same), so that a
// bad project id is named "project id".
struct CreateArgs {
  std::string title;
  std::optional<Uuid> project_id;
  protocol::AgentProvider provider{};
  protocol::ChatSettings settings;
  protocol::ChatWorkspaceKind workspace_kind{};
  std::optional<std::string> workspace_dir;
  std::optional<std::vector<protocol::ChatAttachmentInput>> attachments;
  std::optional<protocol::ClientIdentity> owner;
};
MARNOX_RECORD(CreateArgs, "CreateArgs",
              field<&CreateArgs::title>(),
              field<&CreateArgs::project_id>().on_page(PageIdText),
              field<&CreateArgs::provider>(),
              field<&CreateArgs::settings>(),
              field<&CreateArgs::workspace_kind>(),
              field<&CreateArgs::workspace_dir>(),
              field<&CreateArgs::attachments>(),
              field<&CreateArgs::owner>());

// Not a forwarding row: the page nests the settings, which go to the top level of the
// message.
Task<Status<>> chat_create(CallContext& ctx, const CreateArgs& a) {
  const auto& s = a.settings;
  client::CreateChat m{s.pinned_node_id, a.title, a.project_id, a.provider, s.model, s.permission_mode, s.effort,
                       s.mcp_servers, s.run_as_user, a.workspace_kind, a.workspace_dir,
                       a.attachments.value_or(std::vector<protocol::ChatAttachmentInput>{}), a.owner};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

// The pasted files are decoded and capped by this client's limits before the chat id is
// converted, so a bad file is reported first.
struct ChatSend : PageRecord<client::SendChatMessage> {};
MARNOX_RECORD(ChatSend, "SendChatMessage",
              field<&ChatSend::chat_id>().on_page(PageIdText),
              field<&ChatSend::text>(),
              field<&ChatSend::linked_notes>(),
              field<&ChatSend::files>().on_page_as<std::vector<ChatFileUploadInput>, &decode_chat_files>(PageConvertFirst),
              field<&ChatSend::view_context>());

const CommandRow kRows[] = {
    forward<client::ListChats>("chat_list"),
    command<&chat_create, &id_fault>("chat_create"),
    forward<client::OpenChat, &id_fault>("chat_open"),
    forward<client::RenameChat, &id_fault>("chat_rename"),
    forward<client::RenameChatWorkspace, &id_fault>("chat_rename_workspace"),
    // Tags go as given: no trimming, no removal of empty or repeated ones.
    forward<client::SetChatReportTags, &id_fault>("chat_set_report_tags"),
    forward<client::UpdateChatSettings, &id_fault>("chat_update_settings"),
    forward<client::DeleteChat, &id_fault>("chat_delete"),
    forward<ChatSend, &id_fault>("chat_send"),
    forward<client::ApproveChatPermissions, &id_fault>("chat_approve_permissions"),
    forward<client::StopChat, &id_fault>("chat_stop"),
    forward<client::RetryChatTurn, &id_fault>("chat_retry"),
    forward<client::ResolveAssistantAction, &id_fault>("chat_resolve_assistant_action"),
    forward<client::AddChatAttachments, &id_fault>("chat_add_attachments"),
    // The attachment ids are converted before the chat id; order and repeats are kept.
    forward<client::RemoveChatAttachments, &id_fault>("chat_remove_attachments"),
    forward<client::GetChatAttachmentStatuses, &id_fault>("chat_attachment_statuses"),
    forward<client::GetChatDesignScreens, &id_fault>("chat_design_screens"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::chats
