#pragma once
// The chats records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ListChats {
  bool operator==(const ListChats&) const = default;
};
MARNOX_RECORD(ListChats, "ListChats");

struct OpenChat {
  Uuid chat_id{};
  bool operator==(const OpenChat&) const = default;
};
MARNOX_RECORD(OpenChat, "OpenChat", field("chat_id", &OpenChat::chat_id));

struct RenameChat {
  Uuid chat_id{};
  std::string title{};
  bool operator==(const RenameChat&) const = default;
};
MARNOX_RECORD(RenameChat, "RenameChat",
              field("chat_id", &RenameChat::chat_id),
              field("title", &RenameChat::title));

struct SetChatReportTags {
  Uuid chat_id{};
  std::vector<std::string> tags{};
  bool operator==(const SetChatReportTags&) const = default;
};
MARNOX_RECORD(SetChatReportTags, "SetChatReportTags",
              field("chat_id", &SetChatReportTags::chat_id),
              field("tags", &SetChatReportTags::tags));

struct RenameChatWorkspace {
  Uuid chat_id{};
  std::string name{};
  bool operator==(const RenameChatWorkspace&) const = default;
};
MARNOX_RECORD(RenameChatWorkspace, "RenameChatWorkspace",
              field("chat_id", &RenameChatWorkspace::chat_id),
              field("name", &RenameChatWorkspace::name));

struct ListMcpServers {
  std::optional<Uuid> node_id{};
  std::optional<Uuid> chat_id{};
  std::optional<std::string> working_dir{};
  bool operator==(const ListMcpServers&) const = default;
};
MARNOX_RECORD(ListMcpServers, "ListMcpServers",
              field("node_id", &ListMcpServers::node_id),
              field("chat_id", &ListMcpServers::chat_id),
              field("working_dir", &ListMcpServers::working_dir));

struct DeleteChat {
  Uuid chat_id{};
  bool operator==(const DeleteChat&) const = default;
};
MARNOX_RECORD(DeleteChat, "DeleteChat", field("chat_id", &DeleteChat::chat_id));

struct ApproveChatPermissions {
  Uuid chat_id{};
  std::vector<std::string> request_ids{};
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> answers{};
  bool operator==(const ApproveChatPermissions&) const = default;
};
MARNOX_RECORD(ApproveChatPermissions, "ApproveChatPermissions",
              field("chat_id", &ApproveChatPermissions::chat_id),
              field("request_ids", &ApproveChatPermissions::request_ids),
              field("answers", &ApproveChatPermissions::answers));

struct StopChat {
  Uuid chat_id{};
  bool operator==(const StopChat&) const = default;
};
MARNOX_RECORD(StopChat, "StopChat", field("chat_id", &StopChat::chat_id));

struct RetryChatTurn {
  Uuid chat_id{};
  bool operator==(const RetryChatTurn&) const = default;
};
MARNOX_RECORD(RetryChatTurn, "RetryChatTurn", field("chat_id", &RetryChatTurn::chat_id));

struct RemoveChatAttachments {
  Uuid chat_id{};
  std::vector<Uuid> attachment_ids{};
  bool operator==(const RemoveChatAttachments&) const = default;
};
MARNOX_RECORD(RemoveChatAttachments, "RemoveChatAttachments",
              field("chat_id", &RemoveChatAttachments::chat_id),
              field("attachment_ids", &RemoveChatAttachments::attachment_ids));

struct GetChatAttachmentStatuses {
  Uuid chat_id{};
  bool refresh{};
  bool operator==(const GetChatAttachmentStatuses&) const = default;
};
MARNOX_RECORD(GetChatAttachmentStatuses, "GetChatAttachmentStatuses",
              field("chat_id", &GetChatAttachmentStatuses::chat_id),
              field("refresh", &GetChatAttachmentStatuses::refresh));

struct GetChatDesignScreens {
  Uuid chat_id{};
  bool operator==(const GetChatDesignScreens&) const = default;
};
MARNOX_RECORD(GetChatDesignScreens, "GetChatDesignScreens",
              field("chat_id", &GetChatDesignScreens::chat_id));

struct ReadChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::optional<Uuid> node_id{};
  bool operator==(const ReadChatContextFile&) const = default;
};
MARNOX_RECORD(ReadChatContextFile, "ReadChatContextFile",
              field("chat_id", &ReadChatContextFile::chat_id),
              field("path", &ReadChatContextFile::path),
              field("node_id", &ReadChatContextFile::node_id));

struct ListChatContext {
  Uuid chat_id{};
  bool operator==(const ListChatContext&) const = default;
};
MARNOX_RECORD(ListChatContext, "ListChatContext", field("chat_id", &ListChatContext::chat_id));

struct GetOpenRouterSettings {
  bool operator==(const GetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(GetOpenRouterSettings, "GetOpenRouterSettings");

struct SetOpenRouterSettings {
  std::optional<std::string> api_key{};
  bool operator==(const SetOpenRouterSettings&) const = default;
};
MARNOX_RECORD(SetOpenRouterSettings, "SetOpenRouterSettings",
              field("api_key", &SetOpenRouterSettings::api_key, Masked));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ChatDeleted {
  Uuid chat_id{};
  bool operator==(const ChatDeleted&) const = default;
};
MARNOX_RECORD(ChatDeleted, "ChatDeleted", field("chat_id", &ChatDeleted::chat_id));

struct AssistantActionProposed {
  Uuid chat_id{};
  Uuid action_id{};
  bool operator==(const AssistantActionProposed&) const = default;
};
MARNOX_RECORD(AssistantActionProposed, "AssistantActionProposed",
              field("chat_id", &AssistantActionProposed::chat_id),
              field("action_id", &AssistantActionProposed::action_id));

struct ChatContextFile {
  Uuid chat_id{};
  std::string path{};
  std::string content{};
  bool stale{};
  std::optional<UtcTime> cached_at{};
  bool operator==(const ChatContextFile&) const = default;
};
MARNOX_RECORD(ChatContextFile, "ChatContextFile",
              field("chat_id", &ChatContextFile::chat_id),
              field("path", &ChatContextFile::path),
              field("content", &ChatContextFile::content),
              field("stale", &ChatContextFile::stale),
              field("cached_at", &ChatContextFile::cached_at));

struct OpenRouterSettingsError {
  std::string message{};
  bool operator==(const OpenRouterSettingsError&) const = default;
};
MARNOX_RECORD(OpenRouterSettingsError, "OpenRouterSettingsError",
              field("message", &OpenRouterSettingsError::message));

}  // namespace marnox::protocol::server
