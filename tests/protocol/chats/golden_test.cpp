// Every chat message this client sends or reads, pinned by its exact text with every field
// set; the node's, read back, and their standard payloads where they have one.
#include "marnox/protocol/chats.hpp"

#include "../golden.hpp"

namespace marnox::protocol::golden {
namespace {

UtcTime at() { return UtcTime::parse_rfc3339("2026-03-04T05:06:07.250Z").value(); }
constexpr const char* kAt = "2026-03-04T05:06:07.250Z";

std::string at_expanded(std::string text) {
  for (std::size_t i; (i = text.find("$T")) != std::string::npos;) text.replace(i, 2, kAt);
  return text;
}

ChatAttachment attachment() { return {uuid(), uuid(), "n", "/p", ChatAttachmentKind::Dir, at()}; }
const std::string kAttachment =
    R"({"id":"$U","node_id":"$U","node_label":"n","path":"/p","kind":"dir","added_at":"$T"})";
const std::string kAttachmentPayload =
    R"({"added_at":"$T","id":"$U","kind":"dir","node_id":"$U","node_label":"n","path":"/p"})";

ChatInfo chat() {
  return {uuid(), uuid(), uuid(), uuid(), "t", AgentProvider::OpenCode, "m", "p", "e",
          std::vector<std::string>{"s"}, "u", ChatWorkspaceKind::Common, "/w", uuid(), {attachment()}, true, at(),
          ClientIdentity{"d", "a", "u", true}, {"r"}, at(), at()};
}
const std::string kChat =
    R"({"pinned_node_id":"$U","runtime_node_id":"$U","id":"$U","project_id":"$U","title":"t","provider":"opencode",)"
    R"("model":"m","permission_mode":"p","effort":"e","mcp_servers":["s"],"run_as_user":"u","workspace_kind":"common",)"
    R"("workspace_dir":"/w","session_id":"$U","attachments":[)" + kAttachment + R"(],"is_working":true,)"
    R"("last_answer_at":"$T","owner":{"device":"d","account":"a","user":"u","team_shared":true},"report_tags":["r"],)"
    R"("created_at":"$T","updated_at":"$T"})";
const std::string kChatPayload =
    R"({"attachments":[)" + kAttachmentPayload + R"(],"created_at":"$T","effort":"e","id":"$U","is_working":true,)"
    R"("last_answer_at":"$T","mcp_servers":["s"],"model":"m","owner":{"account":"a","device":"d","team_shared":true,"user":"u"},)"
    R"("permission_mode":"p","pinned_node_id":"$U","project_id":"$U","provider":"opencode","report_tags":["r"],)"
    R"("run_as_user":"u","runtime_node_id":"$U","session_id":"$U","title":"t","updated_at":"$T","workspace_dir":"/w",)"
    R"("workspace_kind":"common"})";

ChatAttachmentStatus status() { return {attachment(), ChatAttachmentAvailability::Cached, at(), 3, "m"}; }
const std::string kStatus =
    R"({"attachment":)" + kAttachment + R"(,"availability":"cached","cached_at":"$T","file_count":3,"message":"m"})";
const std::string kStatusPayload =
    R"({"attachment":)" + kAttachmentPayload + R"(,"availability":"cached","cached_at":"$T","file_count":3,"message":"m"})";

std::vector<ClientRow> client_rows() {
  namespace c = client;
  ChatSettings settings{uuid(), "m", "p", "e", std::vector<std::string>{"s"}, "u"};
  return {
      {"list_chats", c::ListChats{}, R"({"type":"list_chats"})"},
      {"create_chat",
       c::CreateChat{uuid(), "t", uuid(), AgentProvider::Codex, "m", "p", "e", std::vector<std::string>{"s"}, "u",
                     ChatWorkspaceKind::Notes, "/w", {ChatAttachmentInput{uuid(), "n", "/p", ChatAttachmentKind::File}},
                     ClientIdentity{"d", "a", "u", true}},
       R"({"type":"create_chat","pinned_node_id":"$U","title":"t","project_id":"$U","provider":"codex","model":"m",)"
       R"("permission_mode":"p","effort":"e","mcp_servers":["s"],"run_as_user":"u","workspace_kind":"notes",)"
       R"("workspace_dir":"/w","attachments":[{"node_id":"$U","node_label":"n","path":"/p","kind":"file"}],)"
       R"("owner":{"device":"d","account":"a","user":"u","team_shared":true}})"},
      {"open_chat", c::OpenChat{uuid()}, R"({"type":"open_chat","chat_id":"$U"})"},
      {"rename_chat", c::RenameChat{uuid(), "t"}, R"({"type":"rename_chat","chat_id":"$U","title":"t"})"},
      {"set_chat_report_tags", c::SetChatReportTags{uuid(), {"a", "b"}},
       R"({"type":"set_chat_report_tags","chat_id":"$U","tags":["a","b"]})"},
      {"rename_chat_workspace", c::RenameChatWorkspace{uuid(), "w"},
       R"({"type":"rename_chat_workspace","chat_id":"$U","name":"w"})"},
      {"update_chat_settings", c::UpdateChatSettings{uuid(), settings},
       R"({"type":"update_chat_settings","chat_id":"$U","settings":{"pinned_node_id":"$U","model":"m",)"
       R"("permission_mode":"p","effort":"e","mcp_servers":["s"],"run_as_user":"u"}})"},
      {"delete_chat", c::DeleteChat{uuid()}, R"({"type":"delete_chat","chat_id":"$U"})"},
      {"send_chat_message",
       c::SendChatMessage{uuid(), "hi", {"n"}, {ChatFileUpload{"f", Base64Bytes{{0xff, 0x00}}}}},
       R"({"type":"send_chat_message","chat_id":"$U","text":"hi","linked_notes":["n"],"files":[{"name":"f","data":"/wA="}],)"
       R"("view_context":null})"},
      {"approve_chat_permissions", c::ApproveChatPermissions{uuid(), {"r"}, {{"r", {{"q", "a"}}}}},
       R"({"type":"approve_chat_permissions","chat_id":"$U","request_ids":["r"],"answers":{"r":{"q":"a"}}})"},
      {"stop_chat", c::StopChat{uuid()}, R"({"type":"stop_chat","chat_id":"$U"})"},
      {"retry_chat_turn", c::RetryChatTurn{uuid()}, R"({"type":"retry_chat_turn","chat_id":"$U"})"},
      {"add_chat_attachments", c::AddChatAttachments{uuid(), {ChatAttachmentInput{std::nullopt, std::nullopt, "/p", ChatAttachmentKind::Dir}}},
       R"({"type":"add_chat_attachments","chat_id":"$U","items":[{"node_id":null,"node_label":null,"path":"/p","kind":"dir"}]})"},
      {"remove_chat_attachments", c::RemoveChatAttachments{uuid(), {uuid()}},
       R"({"type":"remove_chat_attachments","chat_id":"$U","attachment_ids":["$U"]})"},
      {"get_chat_attachment_statuses", c::GetChatAttachmentStatuses{uuid(), true},
       R"({"type":"get_chat_attachment_statuses","chat_id":"$U","refresh":true})"},
      {"get_chat_design_screens", c::GetChatDesignScreens{uuid()}, R"({"type":"get_chat_design_screens","chat_id":"$U"})"},
      {"read_chat_context_file", c::ReadChatContextFile{uuid(), "p", uuid()},
       R"({"type":"read_chat_context_file","chat_id":"$U","path":"p","node_id":"$U"})"},
      {"list_chat_context", c::ListChatContext{uuid()}, R"({"type":"list_chat_context","chat_id":"$U"})"},
  };
}

std::vector<ServerRow> server_rows() {
  namespace s = server;
  return {
      {"chat_list", s::ChatList{{chat()}}, at_expanded(R"({"type":"chat_list","chats":[)" + kChat + "]}"),
       at_expanded(R"({"chats":[)" + kChatPayload + "]}")},
      {"chat_created", s::ChatCreated{chat()}, at_expanded(R"({"type":"chat_created","chat":)" + kChat + "}"),
       at_expanded(R"({"chat":)" + kChatPayload + "}")},
      {"chat_updated", s::ChatUpdated{chat()}, at_expanded(R"({"type":"chat_updated","chat":)" + kChat + "}"),
       at_expanded(R"({"chat":)" + kChatPayload + "}")},
      {"chat_deleted", s::ChatDeleted{uuid()}, R"({"type":"chat_deleted","chat_id":"$U"})", R"({"chat_id":"$U"})"},
      {"chat_attachment_statuses", s::ChatAttachmentStatuses{uuid(), {status()}},
       at_expanded(R"({"type":"chat_attachment_statuses","chat_id":"$U","statuses":[)" + kStatus + "]}"),
       at_expanded(R"({"chat_id":"$U","statuses":[)" + kStatusPayload + "]}")},
      {"chat_design_screens", s::ChatDesignScreens{uuid(), {ChatDesignScreen{"n", "<p>"}}},
       R"({"type":"chat_design_screens","chat_id":"$U","screens":[{"name":"n","html":"<p>"}]})",
       R"({"chat_id":"$U","screens":[{"html":"<p>","name":"n"}]})"},
      {"chat_context_listing",
       s::ChatContextListing{uuid(), {ChatContextEntry{status(), {ChatContextFileEntry{"f", 5000000000, true}}, true}}},
       at_expanded(R"({"type":"chat_context_listing","chat_id":"$U","entries":[{"status":)" + kStatus +
                   R"(,"files":[{"path":"f","size":5000000000,"cached":true}],"truncated":true}]})"),
       std::nullopt},
      {"chat_context_file", s::ChatContextFile{uuid(), "p", "c", true, at()},
       at_expanded(R"({"type":"chat_context_file","chat_id":"$U","path":"p","content":"c","stale":true,"cached_at":"$T"})"),
       std::nullopt},
      {"chat_history", s::ChatHistory{chat(), {ChatTranscriptEntry{uuid(), at(), "l"}}, true},
       at_expanded(R"({"type":"chat_history","chat":)" + kChat +
                   R"(,"entries":[{"id":"$U","recorded_at":"$T","line":"l"}],"append":true})"),
       at_expanded(R"({"append":true,"chat":)" + kChatPayload + R"(,"entries":[{"id":"$U","line":"l","recorded_at":"$T"}]})")},
  };
}

using ChatClient = ClientRows;
TEST_P(ChatClient, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, ChatClient, testing::ValuesIn(client_rows()), row_name_of);

using ChatServer = ServerRows;
TEST_P(ChatServer, ExactText) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Golden, ChatServer, testing::ValuesIn(server_rows()), row_name_of);

}  // namespace
}  // namespace marnox::protocol::golden
