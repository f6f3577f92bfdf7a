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

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Chats and assistant

struct ChatDeleted {
  Uuid chat_id{};
  bool operator==(const ChatDeleted&) const = default;
};
MARNOX_RECORD(ChatDeleted, "ChatDeleted", field("chat_id", &ChatDeleted::chat_id));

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

}  // namespace marnox::protocol::server
