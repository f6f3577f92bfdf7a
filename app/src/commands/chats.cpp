// The 17 chat commands: each reads and checks its arguments, queues one message to the node
// and answers null. The node's answers come back later as chat events; nothing here waits
// for them or keeps any chat state.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/app/chat_commands.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "send_request.hpp"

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

// "{what} id: {the UUID reader's description}"
Expected<Uuid> id_of(const char* what, const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected(std::string("invalid ") + what + " id: " + id.error());
  return *id;
}

Task<Status<>> chat_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListChats{});
  co_return co_await std::move(task);
}

struct CreateArgs {
  std::string title;
  std::optional<std::string> project_id;
  protocol::AgentProvider provider{};
  protocol::ChatSettings settings;
  protocol::ChatWorkspaceKind workspace_kind{};
  std::optional<std::string> workspace_dir;
  std::optional<std::vector<protocol::ChatAttachmentInput>> attachments;
  std::optional<protocol::ClientIdentity> owner;
};
MARNOX_RECORD(CreateArgs, "CreateArgs",
              field("title", &CreateArgs::title),
              field("projectId", &CreateArgs::project_id),
              field("provider", &CreateArgs::provider),
              field("settings", &CreateArgs::settings),
              field("workspaceKind", &CreateArgs::workspace_kind),
              field("workspaceDir", &CreateArgs::workspace_dir),
              field("attachments", &CreateArgs::attachments),
              field("owner", &CreateArgs::owner));

// The settings go to the top level of the message; there is no nested settings record.
Task<Status<>> chat_create(CallContext& ctx, const CreateArgs& a) {
  std::optional<Uuid> project;
  if (a.project_id) {
    auto id = id_of("project", *a.project_id);
    if (!id) co_return unexpected(std::move(id.error()));
    project = *id;
  }
  const auto& s = a.settings;
  client::CreateChat m{s.pinned_node_id, a.title, project, a.provider, s.model, s.permission_mode, s.effort,
                       s.mcp_servers, s.run_as_user, a.workspace_kind, a.workspace_dir,
                       a.attachments.value_or(std::vector<protocol::ChatAttachmentInput>{}), a.owner};
  auto task = send_request(ctx, std::move(m));
  co_return co_await std::move(task);
}

struct ChatIdArgs {
  std::string chat_id;
};
MARNOX_RECORD(ChatIdArgs, "ChatIdArgs", field("chatId", &ChatIdArgs::chat_id));

// The commands that name one chat and nothing else differ only in their message.
template <class M>
Task<Status<>> chat_only(CallContext& ctx, const ChatIdArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, M{*chat});
  co_return co_await std::move(task);
}

struct RenameArgs {
  std::string chat_id;
  std::string title;
};
MARNOX_RECORD(RenameArgs, "RenameArgs", field("chatId", &RenameArgs::chat_id), field("title", &RenameArgs::title));

Task<Status<>> chat_rename(CallContext& ctx, const RenameArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::RenameChat{*chat, a.title});
  co_return co_await std::move(task);
}

struct RenameWorkspaceArgs {
  std::string chat_id;
  std::string name;
};
MARNOX_RECORD(RenameWorkspaceArgs, "RenameWorkspaceArgs",
              field("chatId", &RenameWorkspaceArgs::chat_id),
              field("name", &RenameWorkspaceArgs::name));

Task<Status<>> chat_rename_workspace(CallContext& ctx, const RenameWorkspaceArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::RenameChatWorkspace{*chat, a.name});
  co_return co_await std::move(task);
}

struct ReportTagsArgs {
  std::string chat_id;
  std::vector<std::string> tags;
};
MARNOX_RECORD(ReportTagsArgs, "ReportTagsArgs",
              field("chatId", &ReportTagsArgs::chat_id),
              field("tags", &ReportTagsArgs::tags));

// Tags go as given: no trimming, no removal of empty or repeated ones.
Task<Status<>> chat_set_report_tags(CallContext& ctx, const ReportTagsArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::SetChatReportTags{*chat, a.tags});
  co_return co_await std::move(task);
}

struct SettingsArgs {
  std::string chat_id;
  protocol::ChatSettings settings;
};
MARNOX_RECORD(SettingsArgs, "SettingsArgs",
              field("chatId", &SettingsArgs::chat_id),
              field("settings", &SettingsArgs::settings));

Task<Status<>> chat_update_settings(CallContext& ctx, const SettingsArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::UpdateChatSettings{*chat, a.settings});
  co_return co_await std::move(task);
}

struct SendArgs {
  std::string chat_id;
  std::string text;
  std::vector<std::string> linked_notes;
  std::vector<ChatFileUploadInput> files;
  std::optional<protocol::ViewContext> view_context;
};
MARNOX_RECORD(SendArgs, "SendArgs",
              field("chatId", &SendArgs::chat_id),
              field("text", &SendArgs::text),
              field("linkedNotes", &SendArgs::linked_notes),
              field("files", &SendArgs::files),
              field("viewContext", &SendArgs::view_context));

// The pasted files are checked before the chat id, so a bad file is reported first.
Task<Status<>> chat_send(CallContext& ctx, const SendArgs& a) {
  auto files = decode_chat_files(a.files);
  if (!files) co_return unexpected(std::move(files.error()));
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  client::SendChatMessage m{*chat, a.text, a.linked_notes, std::move(*files), a.view_context};
  auto task = send_request(ctx, std::move(m));
  co_return co_await std::move(task);
}

struct ApproveArgs {
  std::string chat_id;
  std::vector<std::string> request_ids;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> answers;
};
MARNOX_RECORD(ApproveArgs, "ApproveArgs",
              field("chatId", &ApproveArgs::chat_id),
              field("requestIds", &ApproveArgs::request_ids),
              field("answers", &ApproveArgs::answers, DefaultWhenMissing));

Task<Status<>> chat_approve_permissions(CallContext& ctx, const ApproveArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::ApproveChatPermissions{*chat, a.request_ids, a.answers});
  co_return co_await std::move(task);
}

struct ResolveActionArgs {
  std::string chat_id;
  std::string action_id;
  protocol::AssistantActionOutcome outcome;
};
MARNOX_RECORD(ResolveActionArgs, "ResolveActionArgs",
              field("chatId", &ResolveActionArgs::chat_id),
              field("actionId", &ResolveActionArgs::action_id),
              field("outcome", &ResolveActionArgs::outcome));

Task<Status<>> chat_resolve_assistant_action(CallContext& ctx, const ResolveActionArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto action = id_of("action", a.action_id);
  if (!action) co_return unexpected(std::move(action.error()));
  auto task = send_request(ctx, client::ResolveAssistantAction{*chat, *action, a.outcome});
  co_return co_await std::move(task);
}

struct AddAttachmentsArgs {
  std::string chat_id;
  std::vector<protocol::ChatAttachmentInput> items;
};
MARNOX_RECORD(AddAttachmentsArgs, "AddAttachmentsArgs",
              field("chatId", &AddAttachmentsArgs::chat_id),
              field("items", &AddAttachmentsArgs::items));

Task<Status<>> chat_add_attachments(CallContext& ctx, const AddAttachmentsArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::AddChatAttachments{*chat, a.items});
  co_return co_await std::move(task);
}

struct RemoveAttachmentsArgs {
  std::string chat_id;
  std::vector<std::string> attachment_ids;
};
MARNOX_RECORD(RemoveAttachmentsArgs, "RemoveAttachmentsArgs",
              field("chatId", &RemoveAttachmentsArgs::chat_id),
              field("attachmentIds", &RemoveAttachmentsArgs::attachment_ids));

// The attachment ids are converted before the chat id; order and repeats are kept.
Task<Status<>> chat_remove_attachments(CallContext& ctx, const RemoveAttachmentsArgs& a) {
  std::vector<Uuid> ids;
  ids.reserve(a.attachment_ids.size());
  for (const auto& text : a.attachment_ids) {
    auto id = id_of("attachment", text);
    if (!id) co_return unexpected(std::move(id.error()));
    ids.push_back(*id);
  }
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::RemoveChatAttachments{*chat, std::move(ids)});
  co_return co_await std::move(task);
}

struct StatusesArgs {
  std::string chat_id;
  bool refresh = false;
};
MARNOX_RECORD(StatusesArgs, "StatusesArgs",
              field("chatId", &StatusesArgs::chat_id),
              field("refresh", &StatusesArgs::refresh));

Task<Status<>> chat_attachment_statuses(CallContext& ctx, const StatusesArgs& a) {
  auto chat = id_of("chat", a.chat_id);
  if (!chat) co_return unexpected(std::move(chat.error()));
  auto task = send_request(ctx, client::GetChatAttachmentStatuses{*chat, a.refresh});
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&chat_list>("chat_list"),
    command<&chat_create>("chat_create"),
    command<&chat_only<client::OpenChat>>("chat_open"),
    command<&chat_rename>("chat_rename"),
    command<&chat_rename_workspace>("chat_rename_workspace"),
    command<&chat_set_report_tags>("chat_set_report_tags"),
    command<&chat_update_settings>("chat_update_settings"),
    command<&chat_only<client::DeleteChat>>("chat_delete"),
    command<&chat_send>("chat_send"),
    command<&chat_approve_permissions>("chat_approve_permissions"),
    command<&chat_only<client::StopChat>>("chat_stop"),
    command<&chat_only<client::RetryChatTurn>>("chat_retry"),
    command<&chat_resolve_assistant_action>("chat_resolve_assistant_action"),
    command<&chat_add_attachments>("chat_add_attachments"),
    command<&chat_remove_attachments>("chat_remove_attachments"),
    command<&chat_attachment_statuses>("chat_attachment_statuses"),
    command<&chat_only<client::GetChatDesignScreens>>("chat_design_screens"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::chats
