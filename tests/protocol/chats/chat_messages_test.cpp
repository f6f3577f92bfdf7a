// The chat messages: the exact frames of the requests, and the node's messages read as a
// whole (or refused as a whole) with the payloads of their events.
#include <optional>
#include <string>
#include <vector>

#include "../message_cases.hpp"
#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/protocol/messages/access.hpp"

namespace marnox::protocol {
namespace chat_messages_test {
namespace {

using namespace uuid_time_cases;
using namespace message_cases;

const std::string kChat =
    R"({"id":"$A","title":"t","provider":"codex","workspace_kind":"design","workspace_dir":"/w",)"
    R"("is_working":true,"created_at":"$T","updated_at":"$T"})";
// kChat as an event payload shows it: keys in byte order, no project or owner.
const std::string kChatPayload =
    R"({"attachments":[],"created_at":"$T","effort":null,"id":"$A","is_working":true,"last_answer_at":null,)"
    R"("mcp_servers":null,"model":null,"permission_mode":null,"pinned_node_id":null,"provider":"codex",)"
    R"("report_tags":[],"run_as_user":null,"runtime_node_id":null,"session_id":null,"title":"t",)"
    R"("updated_at":"$T","workspace_dir":"/w","workspace_kind":"design"})";
const std::string kAttachment =
    R"({"id":"$B","node_id":null,"node_label":"n","path":"/p","kind":"dir","added_at":"$T"})";
const std::string kAttachmentPayload =
    R"({"added_at":"$T","id":"$B","kind":"dir","node_id":null,"node_label":"n","path":"/p"})";

TEST(ChatRequests, FramesHoldEveryFieldInOrder) {
  namespace c = client;
  ChatSettings settings;
  settings.model = "m";
  settings.mcp_servers = std::vector<std::string>{};
  c::CreateChat bare;
  bare.title = "t";
  c::CreateChat full{id(kA), "", id(kB), AgentProvider::OpenRouter, "m", "plan", "high",
                     std::vector<std::string>{"x"}, "u", ChatWorkspaceKind::Assistant, "",
                     {ChatAttachmentInput{std::nullopt, "", "/p", ChatAttachmentKind::Dir}},
                     ClientIdentity{"d", std::nullopt, std::nullopt, false}};
  expect_frames({
      {"list_chats", c::ListChats{}, R"({"type":"list_chats"})"},
      {"create_chat bare", bare,
       R"({"type":"create_chat","pinned_node_id":null,"title":"t","provider":"claude","model":null,)"
       R"("permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null,"workspace_kind":"dedicated",)"
       R"("workspace_dir":null,"attachments":[]})"},
      {"create_chat full", full,
       R"({"type":"create_chat","pinned_node_id":"$A","title":"","project_id":"$B","provider":"openrouter",)"
       R"("model":"m","permission_mode":"plan","effort":"high","mcp_servers":["x"],"run_as_user":"u",)"
       R"("workspace_kind":"assistant","workspace_dir":"",)"
       R"("attachments":[{"node_id":null,"node_label":"","path":"/p","kind":"dir"}],"owner":{"device":"d","team_shared":false}})"},
      {"update_chat_settings", c::UpdateChatSettings{id(kA), settings},
       R"({"type":"update_chat_settings","chat_id":"$A","settings":{"pinned_node_id":null,"model":"m",)"
       R"("permission_mode":null,"effort":null,"mcp_servers":[],"run_as_user":null}})"},
      {"send_chat_message", c::SendChatMessage{id(kA), "", {}, {ChatFileUpload{"a.txt", Base64Bytes{{'h', 'i'}}}}},
       R"({"type":"send_chat_message","chat_id":"$A","text":"","linked_notes":[],"files":[{"name":"a.txt","data":"aGk="}],)"
       R"("view_context":null})"},
      {"add_chat_attachments", c::AddChatAttachments{id(kA), {}},
       R"({"type":"add_chat_attachments","chat_id":"$A","items":[]})"},
      {"remove_chat_attachments", c::RemoveChatAttachments{id(kA), {id(kB), id(kB)}},
       R"({"type":"remove_chat_attachments","chat_id":"$A","attachment_ids":["$B","$B"]})"},
      {"get_chat_attachment_statuses", c::GetChatAttachmentStatuses{id(kA), false},
       R"({"type":"get_chat_attachment_statuses","chat_id":"$A","refresh":false})"},
      {"approve_chat_permissions", c::ApproveChatPermissions{id(kA), {}, {}},
       R"({"type":"approve_chat_permissions","chat_id":"$A","request_ids":[],"answers":{}})"},
  });
}

TEST(ChatServerMessages, EachReadsIntoItsPayloadWithSortedKeys) {
  const std::string status = R"({"attachment":)" + kAttachment + R"(,"availability":"unavailable","message":"gone"})";
  const std::string status_payload =
      R"({"attachment":)" + kAttachmentPayload + R"(,"availability":"unavailable","cached_at":null,"file_count":0,"message":"gone"})";
  expect_payloads({
      {"chat_list empty", R"({"type":"chat_list","chats":[]})", R"({"chats":[]})"},
      {"chat_list", R"({"chats":[)" + kChat + "," + kChat + R"(],"type":"chat_list"})",
       R"({"chats":[)" + kChatPayload + "," + kChatPayload + "]}"},
      {"chat_created", R"({"type":"chat_created","chat":)" + kChat + "}", R"({"chat":)" + kChatPayload + "}"},
      {"chat_updated with a newer node's key", R"({"type":"chat_updated","chat":)" + kChat + R"(,"revision":{"n":1}})",
       R"({"chat":)" + kChatPayload + "}"},
      {"chat_deleted in capitals", R"({"type":"chat_deleted","chat_id":"11111111-1111-4111-8111-11111111111F"})",
       R"({"chat_id":"11111111-1111-4111-8111-11111111111f"})"},
      {"chat_deleted as an array", R"(["chat_deleted","$A"])", R"({"chat_id":"$A"})"},
      {"chat_attachment_statuses", R"({"type":"chat_attachment_statuses","chat_id":"$A","statuses":[)" + status + "]}",
       R"({"chat_id":"$A","statuses":[)" + status_payload + "]}"},
      {"chat_design_screens", R"(["chat_design_screens","$A",[["n","<b>x</b>"]]])",
       R"({"chat_id":"$A","screens":[{"html":"<b>x</b>","name":"n"}]})"},
      {"chat_history empty", R"({"type":"chat_history","chat":)" + kChat + R"(,"entries":[],"append":false})",
       R"({"append":false,"chat":)" + kChatPayload + R"(,"entries":[]})"},
      {"chat_history with an offset time",
       R"({"type":"chat_history","append":true,"entries":[{"id":"33333333-3333-4333-8333-33333333333C","recorded_at":"2026-03-04T07:06:07+02:00","line":"l"}],"chat":)" +
           kChat + "}",
       R"({"append":true,"chat":)" + kChatPayload +
           R"(,"entries":[{"id":"33333333-3333-4333-8333-33333333333c","line":"l","recorded_at":"$T"}]})"},
  });
}

TEST(ChatServerMessages, TheUnroutedOnesStillReadWhole) {
  const std::vector<std::string> frames = {
      R"({"type":"assistant_action_proposed","chat_id":"$A","action_id":"$B","summary":"s"})",
      R"({"type":"chat_context_listing","chat_id":"$A","entries":[]})",
      R"({"type":"chat_context_file","chat_id":"$A","path":"p","content":"c","stale":false})",
      R"({"type":"chat_context_file","chat_id":"$A","path":"p","content":"c","stale":false,"cached_at":null})",
      R"(["chat_context_file","$A","p","c",true])",
      R"(["chat_context_file","$A","p","c",true,"$T"])",
  };
  for (const auto& f : frames) {
    auto m = decode_server_message(expand(f));
    EXPECT_TRUE(m.has_value()) << f << ": " << m.error().what();
  }
  auto file = decode_server_message(expand(frames[4]));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(get<server::ChatContextFile>(*file).cached_at, std::nullopt);
}

TEST(ChatServerMessages, AnyFaultInsideRefusesTheWholeMessage) {
  const std::string no_updated =
      R"({"id":"$A","title":"t","provider":"codex","workspace_kind":"design","workspace_dir":"/w","is_working":true,"created_at":"$T"})";
  expect_refused_frames({
      {"second chat lacks updated_at", R"({"type":"chat_list","chats":[)" + kChat + "," + no_updated + "]}",
       "missing field `updated_at`"},
      {"chat_list not a list", R"({"type":"chat_list","chats":{}})", "invalid type: map, expected a sequence"},
      {"chat_created without chat", R"({"type":"chat_created"})", "missing field `chat`"},
      {"chat_created with null", R"({"type":"chat_created","chat":null})", "invalid type: null, expected struct ChatInfo"},
      {"chat_deleted not a uuid", R"({"type":"chat_deleted","chat_id":"x"})", "UUID parsing failed: " + Uuid::parse("x").error()},
      {"chat_deleted alone", R"(["chat_deleted"])",
       "invalid length 0, expected struct variant ServerMessage::ChatDeleted with 1 element"},
      {"chat_deleted too long", R"(["chat_deleted","$A","$A"])", "invalid length 2, expected 1 element in sequence"},
      {"statuses missing", R"({"type":"chat_attachment_statuses","chat_id":"$A"})", "missing field `statuses`"},
      {"statuses and chat missing", R"({"type":"chat_attachment_statuses"})", "missing field `chat_id`"},
      {"statuses short array", R"(["chat_attachment_statuses","$A"])",
       "invalid length 1, expected struct variant ServerMessage::ChatAttachmentStatuses with 2 elements"},
      {"a status outside the four", R"({"type":"chat_attachment_statuses","chat_id":"$A","statuses":[{"attachment":)" +
                                        kAttachment + R"(,"availability":"remote"}]})",
       "unknown variant `remote`, expected one of `local`, `fresh`, `cached`, `unavailable`"},
      {"screens chat twice", R"({"type":"chat_design_screens","chat_id":"$A","chat_id":"$A","screens":[]})",
       "duplicate field `chat_id`"},
      {"screens a text", R"({"type":"chat_design_screens","chat_id":"$A","screens":[{"name":"n"}]})",
       "missing field `html`"},
      {"history second entry lacks line",
       R"({"type":"chat_history","chat":)" + kChat + R"(,"append":false,"entries":[{"id":"$B","recorded_at":"$T","line":""},{"id":"$C","recorded_at":"$T"}]})",
       "missing field `line`"},
      {"history short array", R"(["chat_history",)" + kChat + ",[]]",
       "invalid length 2, expected struct variant ServerMessage::ChatHistory with 3 elements"},
      {"history a number", R"({"type":"chat_history","chat":)" + kChat + R"(,"entries":[],"append":0})",
       "invalid type: integer `0`, expected a boolean"},
      {"context listing chat twice", R"({"type":"chat_context_listing","chat_id":"$A","chat_id":"$B","entries":[]})",
       "duplicate field `chat_id`"},
      {"context file short", R"(["chat_context_file","$A","p","c"])",
       "invalid length 3, expected struct variant ServerMessage::ChatContextFile with 5 elements"},
  });
}

// A history long enough that its entries' tree goes back to the C library as they are read:
// the chat before the list and the flag after it come out whole, and every entry (a line with
// escapes is a copy in the tree, not a view of the text), plain or with a reader's memory;
// one refused deep in the list is refused with the text it gets in a short list, the entries
// read before it already given back. Under the sanitizers a read of what went back fails.
TEST(ChatMessages, ALongHistoryReadsWholeWhileItsTreeGoesBack) {
  const auto entry = [](std::size_t i) {
    return R"({"id":"$B","recorded_at":"$T","line":"{\"n\":)" + std::to_string(i) + R"(,\"t\":\"caf)" "\xc3\xa9" R"(\"}"})";
  };
  // Each piece expanded on its own: the placeholders of a whole long text are replaced in
  // time that grows with its square.
  const auto history = [&](std::size_t n, std::size_t refused) {
    std::string text = expand(R"({"type":"chat_history","chat":)" + kChat + R"(,"entries":[)");
    for (std::size_t i = 0; i < n; ++i)
      text += (i ? "," : "") + expand(i == refused ? R"({"id":"$B","recorded_at":"$T","line":7})" : entry(i));
    return text + R"(],"append":true})";
  };
  constexpr std::size_t n = 30000;
  const std::string text = history(n, n);
  TreeMemory memory;
  for (const bool with_memory : {false, true, true}) {
    auto m = with_memory ? decode_server_message(text, memory) : decode_server_message(text);
    ASSERT_TRUE(m.has_value()) << m.error().what();
    const auto& h = get<server::ChatHistory>(*m);
    EXPECT_EQ(h.chat.title, "t");
    EXPECT_EQ(h.chat.workspace_dir, "/w");
    EXPECT_TRUE(h.append);
    ASSERT_EQ(h.entries.size(), n);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(h.entries[i].line, "{\"n\":" + std::to_string(i) + ",\"t\":\"caf\xc3\xa9\"}") << i;
  }
  auto short_list = decode_server_message(history(3, 1));
  ASSERT_FALSE(short_list.has_value());
  for (const std::size_t refused : {std::size_t{0}, n / 2, n - 1}) {
    auto m = decode_server_message(history(n, refused), memory);
    ASSERT_FALSE(m.has_value()) << refused;
    EXPECT_EQ(m.error().text, short_list.error().text) << refused;
  }
}

}  // namespace
}  // namespace chat_messages_test
}  // namespace marnox::protocol
