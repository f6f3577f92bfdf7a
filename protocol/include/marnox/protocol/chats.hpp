#pragma once
// The chats records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Chat records: what a node says of its chats, and what the user interface hands in

enum class ChatWorkspaceKind : std::uint8_t { Dedicated, Common, Notes, Design, Assistant };
MARNOX_UNIT_ENUM(ChatWorkspaceKind, "ChatWorkspaceKind",
                 unit<ChatWorkspaceKind::Dedicated>(),
                 unit<ChatWorkspaceKind::Common>(),
                 unit<ChatWorkspaceKind::Notes>(),
                 unit<ChatWorkspaceKind::Design>(),
                 unit<ChatWorkspaceKind::Assistant>());

enum class ChatAttachmentKind : std::uint8_t { File, Dir };
MARNOX_UNIT_ENUM(ChatAttachmentKind, "ChatAttachmentKind",
                 unit<ChatAttachmentKind::File>(),
                 unit<ChatAttachmentKind::Dir>());

enum class ChatAttachmentAvailability : std::uint8_t { Local, Fresh, Cached, Unavailable };
MARNOX_UNIT_ENUM(ChatAttachmentAvailability, "ChatAttachmentAvailability",
                 unit<ChatAttachmentAvailability::Local>(),
                 unit<ChatAttachmentAvailability::Fresh>(),
                 unit<ChatAttachmentAvailability::Cached>(),
                 unit<ChatAttachmentAvailability::Unavailable>());

// The agent settings of one chat; any subset may be given, a short array leaves the rest none.
struct ChatSettings {
  std::optional<Uuid> pinned_node_id{};
  std::optional<std::string> model{};
  std::optional<std::string> permission_mode{};
  std::optional<std::string> effort{};
  std::optional<std::vector<std::string>> mcp_servers{};
  std::optional<std::string> run_as_user{};
  bool operator==(const ChatSettings&) const = default;
};
MARNOX_RECORD(ChatSettings, "ChatSettings",
              field<&ChatSettings::pinned_node_id>(ArrayDefault),
              field<&ChatSettings::model>(ArrayDefault),
              field<&ChatSettings::permission_mode>(ArrayDefault),
              field<&ChatSettings::effort>(ArrayDefault),
              field<&ChatSettings::mcp_servers>(ArrayDefault),
              field<&ChatSettings::run_as_user>(ArrayDefault));

// One file or directory attached to a chat, as the node keeps it.
struct ChatAttachment {
  Uuid id{};
  std::optional<Uuid> node_id{};
  std::string node_label{};
  std::string path{};
  ChatAttachmentKind kind{};
  UtcTime added_at{};
  bool operator==(const ChatAttachment&) const = default;
};
MARNOX_RECORD(ChatAttachment, "ChatAttachment",
              field<&ChatAttachment::id>(),
              field<&ChatAttachment::node_id>(),
              field<&ChatAttachment::node_label>(),
              field<&ChatAttachment::path>(),
              field<&ChatAttachment::kind>(),
              field<&ChatAttachment::added_at>());

// An attachment the user asks to add. The array form is always four values: a null
// stands for an absent node id or label.
struct ChatAttachmentInput {
  std::optional<Uuid> node_id{};
  std::optional<std::string> node_label{};
  std::string path{};
  ChatAttachmentKind kind{};
  bool operator==(const ChatAttachmentInput&) const = default;
};
MARNOX_RECORD(ChatAttachmentInput, "ChatAttachmentInput",
              field<&ChatAttachmentInput::node_id>(),
              field<&ChatAttachmentInput::node_label>(),
              field<&ChatAttachmentInput::path>(),
              field<&ChatAttachmentInput::kind>());

struct ChatAttachmentStatus {
  ChatAttachment attachment{};
  ChatAttachmentAvailability availability{};
  std::optional<UtcTime> cached_at{};
  std::uint32_t file_count{};
  std::optional<std::string> message{};
  bool operator==(const ChatAttachmentStatus&) const = default;
};
MARNOX_RECORD(ChatAttachmentStatus, "ChatAttachmentStatus",
              field<&ChatAttachmentStatus::attachment>(),
              field<&ChatAttachmentStatus::availability>(),
              field<&ChatAttachmentStatus::cached_at>(ArrayDefault),
              field<&ChatAttachmentStatus::file_count>(DefaultWhenMissing),
              field<&ChatAttachmentStatus::message>(ArrayDefault));

struct ChatContextFileEntry {
  std::string path{};
  std::uint64_t size{};
  bool cached{};
  bool operator==(const ChatContextFileEntry&) const = default;
};
MARNOX_RECORD(ChatContextFileEntry, "ChatContextFileEntry",
              field<&ChatContextFileEntry::path>(),
              field<&ChatContextFileEntry::size>(),
              field<&ChatContextFileEntry::cached>(DefaultWhenMissing));

struct ChatContextEntry {
  ChatAttachmentStatus status{};
  std::vector<ChatContextFileEntry> files{};
  bool truncated{};
  bool operator==(const ChatContextEntry&) const = default;
};
MARNOX_RECORD(ChatContextEntry, "ChatContextEntry",
              field<&ChatContextEntry::status>(),
              field<&ChatContextEntry::files>(),
              field<&ChatContextEntry::truncated>(DefaultWhenMissing));

// One transcript line; the line is the node's text, carried unread.
struct ChatTranscriptEntry {
  Uuid id{};
  UtcTime recorded_at{};
  std::string line{};
  bool operator==(const ChatTranscriptEntry&) const = default;
};
MARNOX_RECORD(ChatTranscriptEntry, "ChatTranscriptEntry",
              field<&ChatTranscriptEntry::id>(),
              field<&ChatTranscriptEntry::recorded_at>(),
              field<&ChatTranscriptEntry::line>());

struct ChatDesignScreen {
  std::string name{};
  std::string html{};
  bool operator==(const ChatDesignScreen&) const = default;
};
MARNOX_RECORD(ChatDesignScreen, "ChatDesignScreen",
              field<&ChatDesignScreen::name>(),
              field<&ChatDesignScreen::html>());

// One chat as its node describes it. In the array form `model`, `session_id` and
// `last_answer_at` are required like the last two, so only 21 values read.
struct ChatInfo {
  std::optional<Uuid> pinned_node_id{};
  std::optional<Uuid> runtime_node_id{};
  Uuid id{};
  std::optional<Uuid> project_id{};
  std::string title{};
  AgentProvider provider{};
  std::optional<std::string> model{};
  std::optional<std::string> permission_mode{};
  std::optional<std::string> effort{};
  std::optional<std::vector<std::string>> mcp_servers{};
  std::optional<std::string> run_as_user{};
  ChatWorkspaceKind workspace_kind{};
  std::string workspace_dir{};
  std::optional<Uuid> session_id{};
  std::vector<ChatAttachment> attachments{};
  bool is_working{};
  std::optional<UtcTime> last_answer_at{};
  std::optional<ClientIdentity> owner{};
  std::vector<std::string> report_tags{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const ChatInfo&) const = default;
};
MARNOX_RECORD(ChatInfo, "ChatInfo",
              field<&ChatInfo::pinned_node_id>(ArrayDefault),
              field<&ChatInfo::runtime_node_id>(ArrayDefault),
              field<&ChatInfo::id>(),
              field<&ChatInfo::project_id>(OmitWhenAbsent),
              field<&ChatInfo::title>(),
              field<&ChatInfo::provider>(),
              field<&ChatInfo::model>(),
              field<&ChatInfo::permission_mode>(ArrayDefault),
              field<&ChatInfo::effort>(ArrayDefault),
              field<&ChatInfo::mcp_servers>(ArrayDefault),
              field<&ChatInfo::run_as_user>(ArrayDefault),
              field<&ChatInfo::workspace_kind>(),
              field<&ChatInfo::workspace_dir>(),
              field<&ChatInfo::session_id>(),
              field<&ChatInfo::attachments>(DefaultWhenMissing),
              field<&ChatInfo::is_working>(),
              field<&ChatInfo::last_answer_at>(),
              field<&ChatInfo::owner>(OmitWhenAbsent),
              field<&ChatInfo::report_tags>(DefaultWhenMissing),
              field<&ChatInfo::created_at>(),
              field<&ChatInfo::updated_at>());

MARNOX_CODEC_EXTERN(ChatWorkspaceKind)
MARNOX_CODEC_EXTERN(ChatAttachmentKind)
MARNOX_CODEC_EXTERN(ChatAttachmentAvailability)
MARNOX_CODEC_EXTERN(ChatSettings)
MARNOX_CODEC_EXTERN(ChatAttachment)
MARNOX_CODEC_EXTERN(ChatAttachmentInput)
MARNOX_CODEC_EXTERN(ChatAttachmentStatus)
MARNOX_CODEC_EXTERN(ChatContextFileEntry)
MARNOX_CODEC_EXTERN(ChatContextEntry)
MARNOX_CODEC_EXTERN(ChatTranscriptEntry)
MARNOX_CODEC_EXTERN(ChatDesignScreen)
MARNOX_CODEC_EXTERN(ChatInfo)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Chats and assistant

// The requests that name one chat alone; the page gives its id as text.
template <RecordName Name>
struct ChatRequest {
  Uuid chat_id{};
  using shared_record = ChatRequest;
  bool operator==(const ChatRequest&) const = default;
};
template <RecordName Name>
constexpr auto marnox_describe(type_tag<ChatRequest<Name>>) {
  return record<ChatRequest<Name>>(Name.view(), field<&ChatRequest<Name>::chat_id>().on_page(PageIdText));
}

struct ListChats {
  bool operator==(const ListChats&) const = default;
};
MARNOX_RECORD(ListChats, "ListChats");

struct OpenChat : ChatRequest<"OpenChat"> {};

struct RenameChat {
  Uuid chat_id{};
  std::string title{};
  bool operator==(const RenameChat&) const = default;
};
MARNOX_RECORD(RenameChat, "RenameChat",
              field<&RenameChat::chat_id>().on_page(PageIdText),
              field<&RenameChat::title>());

struct SetChatReportTags {
  Uuid chat_id{};
  std::vector<std::string> tags{};
  bool operator==(const SetChatReportTags&) const = default;
};
MARNOX_RECORD(SetChatReportTags, "SetChatReportTags",
              field<&SetChatReportTags::chat_id>().on_page(PageIdText),
              field<&SetChatReportTags::tags>());

struct RenameChatWorkspace {
  Uuid chat_id{};
  std::string name{};
  bool operator==(const RenameChatWorkspace&) const = default;
};
MARNOX_RECORD(RenameChatWorkspace, "RenameChatWorkspace",
              field<&RenameChatWorkspace::chat_id>().on_page(PageIdText),
              field<&RenameChatWorkspace::name>());

struct DeleteChat : ChatRequest<"DeleteChat"> {};

struct ApproveChatPermissions {
  Uuid chat_id{};
  std::vector<std::string> request_ids{};
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> answers{};
  bool operator==(const ApproveChatPermissions&) const = default;
};
MARNOX_RECORD(ApproveChatPermissions, "ApproveChatPermissions",
              field<&ApproveChatPermissions::chat_id>().on_page(PageIdText),
              field<&ApproveChatPermissions::request_ids>(),
              field<&ApproveChatPermissions::answers>().on_page(PageDefaultWhenMissing));

struct StopChat : ChatRequest<"StopChat"> {};
struct RetryChatTurn : ChatRequest<"RetryChatTurn"> {};

struct RemoveChatAttachments {
  Uuid chat_id{};
  std::vector<Uuid> attachment_ids{};
  bool operator==(const RemoveChatAttachments&) const = default;
};
MARNOX_RECORD(RemoveChatAttachments, "RemoveChatAttachments",
              field<&RemoveChatAttachments::chat_id>().on_page(PageIdText),
              field<&RemoveChatAttachments::attachment_ids>().on_page(PageIdText | PageConvertFirst));

struct GetChatAttachmentStatuses {
  Uuid chat_id{};
  bool refresh{};
  bool operator==(const GetChatAttachmentStatuses&) const = default;
};
MARNOX_RECORD(GetChatAttachmentStatuses, "GetChatAttachmentStatuses",
              field<&GetChatAttachmentStatuses::chat_id>().on_page(PageIdText),
              field<&GetChatAttachmentStatuses::refresh>());

struct GetChatDesignScreens : ChatRequest<"GetChatDesignScreens"> {};

struct ReadChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const ReadChatContextFile&) const = default;
};
MARNOX_RECORD(ReadChatContextFile, "ReadChatContextFile",
              field<&ReadChatContextFile::chat_id>(),
              field<&ReadChatContextFile::path>(),
              field<&ReadChatContextFile::node_id>());

struct ListChatContext {
  Uuid chat_id{};
  bool operator==(const ListChatContext&) const = default;
};
MARNOX_RECORD(ListChatContext, "ListChatContext", field<&ListChatContext::chat_id>());

// The six settings travel as keys of the message itself, not as a nested record.
struct CreateChat {
  std::optional<Uuid> pinned_node_id{};
  std::string title{};
  std::optional<Uuid> project_id{};
  AgentProvider provider{};
  std::optional<std::string> model{};
  std::optional<std::string> permission_mode{};
  std::optional<std::string> effort{};
  std::optional<std::vector<std::string>> mcp_servers{};
  std::optional<std::string> run_as_user{};
  ChatWorkspaceKind workspace_kind{};
  std::optional<std::string> workspace_dir{};
  std::vector<ChatAttachmentInput> attachments{};
  std::optional<ClientIdentity> owner{};
  bool operator==(const CreateChat&) const = default;
};
MARNOX_RECORD(CreateChat, "CreateChat",
              field<&CreateChat::pinned_node_id>(),
              field<&CreateChat::title>(),
              field<&CreateChat::project_id>(OmitWhenAbsent),
              field<&CreateChat::provider>(),
              field<&CreateChat::model>(),
              field<&CreateChat::permission_mode>(),
              field<&CreateChat::effort>(),
              field<&CreateChat::mcp_servers>(),
              field<&CreateChat::run_as_user>(),
              field<&CreateChat::workspace_kind>(),
              field<&CreateChat::workspace_dir>(),
              field<&CreateChat::attachments>(),
              field<&CreateChat::owner>(OmitWhenAbsent));

struct UpdateChatSettings {
  Uuid chat_id{};
  ChatSettings settings{};
  bool operator==(const UpdateChatSettings&) const = default;
};
MARNOX_RECORD(UpdateChatSettings, "UpdateChatSettings",
              field<&UpdateChatSettings::chat_id>().on_page(PageIdText),
              field<&UpdateChatSettings::settings>());

struct SendChatMessage {
  Uuid chat_id{};
  std::string text{};
  std::vector<std::string> linked_notes{};
  std::vector<ChatFileUpload> files{};
  std::optional<ViewContext> view_context{};
  bool operator==(const SendChatMessage&) const = default;
};
MARNOX_RECORD(SendChatMessage, "SendChatMessage",
              field<&SendChatMessage::chat_id>(),
              field<&SendChatMessage::text>(),
              field<&SendChatMessage::linked_notes>(),
              field<&SendChatMessage::files>(),
              field<&SendChatMessage::view_context>());

struct AddChatAttachments {
  Uuid chat_id{};
  std::vector<ChatAttachmentInput> items{};
  bool operator==(const AddChatAttachments&) const = default;
};
MARNOX_RECORD(AddChatAttachments, "AddChatAttachments",
              field<&AddChatAttachments::chat_id>().on_page(PageIdText),
              field<&AddChatAttachments::items>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ChatDeleted {
  Uuid chat_id{};
  bool operator==(const ChatDeleted&) const = default;
};
MARNOX_RECORD(ChatDeleted, "ChatDeleted", field<&ChatDeleted::chat_id>());

struct ChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::string content{};
  bool stale{};
  std::optional<UtcTime> cached_at{};
  bool operator==(const ChatContextFile&) const = default;
};
MARNOX_RECORD(ChatContextFile, "ChatContextFile",
              field<&ChatContextFile::chat_id>(),
              field<&ChatContextFile::path>(),
              field<&ChatContextFile::content>(),
              field<&ChatContextFile::stale>(),
              field<&ChatContextFile::cached_at>(ArrayDefault));

struct ChatList {
  std::vector<ChatInfo> chats{};
  bool operator==(const ChatList&) const = default;
};
MARNOX_RECORD(ChatList, "ChatList", field<&ChatList::chats>());

struct ChatCreated {
  ChatInfo chat{};
  bool operator==(const ChatCreated&) const = default;
};
MARNOX_RECORD(ChatCreated, "ChatCreated", field<&ChatCreated::chat>());

struct ChatUpdated {
  ChatInfo chat{};
  bool operator==(const ChatUpdated&) const = default;
};
MARNOX_RECORD(ChatUpdated, "ChatUpdated", field<&ChatUpdated::chat>());

struct ChatAttachmentStatuses {
  Uuid chat_id{};
  std::vector<ChatAttachmentStatus> statuses{};
  bool operator==(const ChatAttachmentStatuses&) const = default;
};
MARNOX_RECORD(ChatAttachmentStatuses, "ChatAttachmentStatuses",
              field<&ChatAttachmentStatuses::chat_id>(),
              field<&ChatAttachmentStatuses::statuses>());

struct ChatDesignScreens {
  Uuid chat_id{};
  std::vector<ChatDesignScreen> screens{};
  bool operator==(const ChatDesignScreens&) const = default;
};
MARNOX_RECORD(ChatDesignScreens, "ChatDesignScreens",
              field<&ChatDesignScreens::chat_id>(),
              field<&ChatDesignScreens::screens>());

struct ChatContextListing {
  Uuid chat_id{};
  std::vector<ChatContextEntry> entries{};
  bool operator==(const ChatContextListing&) const = default;
};
MARNOX_RECORD(ChatContextListing, "ChatContextListing",
              field<&ChatContextListing::chat_id>(),
              field<&ChatContextListing::entries>());

// `append`: the entries continue a transcript already delivered; passed on, not acted on.
struct ChatHistory {
  ChatInfo chat{};
  std::vector<ChatTranscriptEntry> entries{};
  bool append{};
  bool operator==(const ChatHistory&) const = default;
};
MARNOX_RECORD(ChatHistory, "ChatHistory",
              field<&ChatHistory::chat>(),
              field<&ChatHistory::entries>(),
              field<&ChatHistory::append>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in chats.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_CHATS_CODECS(X)  \
  X(ChatWorkspaceKind)          \
  X(ChatAttachmentKind)         \
  X(ChatAttachmentAvailability) \
  X(ChatSettings)               \
  X(ChatAttachment)             \
  X(ChatAttachmentInput)        \
  X(ChatAttachmentStatus)       \
  X(ChatContextFileEntry)       \
  X(ChatContextEntry)           \
  X(ChatTranscriptEntry)        \
  X(ChatDesignScreen)           \
  X(ChatInfo)
namespace marnox::protocol {
MARNOX_CHATS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
