// The chat commands and messages end to end: marnox-headless connected to the simulated
// node over loopback, seen through its answers, its events, the frames the node received
// and the log file.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/chats.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::SimChats;

namespace chats_headless_test {
namespace {

using namespace marnox::testsupport::digit_ids;  // "$A" and "$B"

const std::set<std::string> kChatRequests = {
    "list_chats",        "create_chat",       "open_chat",          "rename_chat",
    "rename_chat_workspace", "set_chat_report_tags", "update_chat_settings", "delete_chat",
    "send_chat_message", "approve_chat_permissions", "stop_chat",    "retry_chat_turn",
    "add_chat_attachments", "remove_chat_attachments", "get_chat_attachment_statuses",
    "get_chat_design_screens", "resolve_assistant_action"};

using Linked = DomainHost<&kChatRequests>;

TEST(ChatCommandsHeadless, EachCommandQueuesItsExactFrameAndAnswersNull) {
  const std::vector<RequestCase> cases = {
      {
          .cmd = "chat_list",
          .args = R"({"chatId":"x"})",
          .frame = R"({"type":"list_chats"})",
          .name = "chat_list ignores extra keys",
      },
      {
          .cmd = "chat_create",
          .args = R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"dedicated"})",
          .frame = R"({"type":"create_chat","pinned_node_id":null,"title":"t","provider":"claude","model":null,"permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null,"workspace_kind":"dedicated","workspace_dir":null,"attachments":[]})",
          .name = "chat_create bare",
      },
      {
          .cmd = "chat_create",
          .args = R"({"title":"","projectId":"{11111111-1111-4111-8111-111111111111}","provider":"openrouter",)"
                  R"("settings":{"pinned_node_id":"$B","model":"m","permission_mode":"plan","effort":"high","mcp_servers":[],"run_as_user":"u","x":1},)"
                  R"("workspaceKind":{"notes":null},"workspaceDir":"","attachments":[{"path":"/p","kind":"dir"},["$B","n","/f","file"]],)"
                  R"("owner":{"device":"d"}})",
          .frame = R"({"type":"create_chat","pinned_node_id":"$B","title":"","project_id":"$A","provider":"openrouter","model":"m","permission_mode":"plan","effort":"high","mcp_servers":[],"run_as_user":"u","workspace_kind":"notes","workspace_dir":"","attachments":[{"node_id":null,"node_label":null,"path":"/p","kind":"dir"},{"node_id":"$B","node_label":"n","path":"/f","kind":"file"}],"owner":{"device":"d","team_shared":false}})",
          .name = "chat_create full, nothing trimmed",
      },
      {
          .cmd = "chat_create",
          .args = R"({"title":"t","projectId":null,"provider":"codex","settings":{"pinnedNodeId":"$B","runAsUser":"u"},"workspaceKind":"assistant","attachments":null,"owner":null})",
          .frame = R"({"type":"create_chat","pinned_node_id":null,"title":"t","provider":"codex","model":null,"permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null,"workspace_kind":"assistant","workspace_dir":null,"attachments":[]})",
          .name = "chat_create with camelCase settings and null attachments",
      },
      {
          .cmd = "chat_open",
          .args = R"({"chatId":"11111111-1111-4111-8111-11111111111A"})",
          .frame = R"({"type":"open_chat","chat_id":"11111111-1111-4111-8111-11111111111a"})",
          .name = "chat_open in capitals",
      },
      {
          .cmd = "chat_delete",
          .args = R"({"chatId":"urn:uuid:$A"})",
          .frame = R"({"type":"delete_chat","chat_id":"$A"})",
          .name = "chat_delete as urn",
      },
      {
          .cmd = "chat_rename",
          .args = R"({"chatId":"$A","title":""})",
          .frame = R"({"type":"rename_chat","chat_id":"$A","title":""})",
          .name = "chat_rename to empty",
      },
      {
          .cmd = "chat_rename_workspace",
          .args = R"({"chatId":"$A","name":" w "})",
          .frame = R"({"type":"rename_chat_workspace","chat_id":"$A","name":" w "})",
          .name = "chat_rename_workspace",
      },
      {
          .cmd = "chat_set_report_tags",
          .args = R"({"chatId":"$A","tags":["b","","b"]})",
          .frame = R"({"type":"set_chat_report_tags","chat_id":"$A","tags":["b","","b"]})",
          .name = "chat_set_report_tags as given",
      },
      {
          .cmd = "chat_set_report_tags",
          .args = R"({"chatId":"$A","tags":[]})",
          .frame = R"({"type":"set_chat_report_tags","chat_id":"$A","tags":[]})",
          .name = "chat_set_report_tags empty",
      },
      {
          .cmd = "chat_update_settings",
          .args = R"({"chatId":"$A","settings":{}})",
          .frame = R"({"type":"update_chat_settings","chat_id":"$A","settings":{"pinned_node_id":null,"model":null,"permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null}})",
          .name = "chat_update_settings empty",
      },
      {
          .cmd = "chat_update_settings",
          .args = R"({"chatId":"$A","settings":[null,"m"]})",
          .frame = R"({"type":"update_chat_settings","chat_id":"$A","settings":{"pinned_node_id":null,"model":"m","permission_mode":null,"effort":null,"mcp_servers":null,"run_as_user":null}})",
          .name = "chat_update_settings positional",
      },
      {
          .cmd = "chat_send",
          .args = R"({"chatId":"$A","text":"","linkedNotes":[],"files":[]})",
          .frame = R"({"type":"send_chat_message","chat_id":"$A","text":"","linked_notes":[],"files":[],"view_context":null})",
          .name = "chat_send empty",
      },
      {
          .cmd = "chat_send",
          .args = R"({"chatId":"$A","text":"hi","linkedNotes":["n1","n1"],"files":[{"name":"a","data_base64":"aGk="},["","AA=="],{"name":"e","data_base64":"","x":1}]})",
          .frame = R"({"type":"send_chat_message","chat_id":"$A","text":"hi","linked_notes":["n1","n1"],"files":[{"name":"a","data":"aGk="},{"name":"","data":"AA=="},{"name":"e","data":""}],"view_context":null})",
          .name = "chat_send with files",
      },
      {
          .cmd = "chat_send",
          .args = R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[],"viewContext":{"app":{"version":"1","platform":"linux","form_factor":"desktop"},"title":"Tasks","route":"/tasks","x":1}})",
          .frame = R"({"type":"send_chat_message","chat_id":"$A","text":"t","linked_notes":[],"files":[],"view_context":{"route":"/tasks","title":"Tasks","entities":[],"details":"","commands":[],"app":{"version":"1","platform":"linux","form_factor":"desktop","connected_node":null}}})",
          .name = "chat_send with a view context",
      },
      {
          .cmd = "chat_approve_permissions",
          .args = R"({"chatId":"$A","requestIds":[]})",
          .frame = R"({"type":"approve_chat_permissions","chat_id":"$A","request_ids":[],"answers":{}})",
          .name = "chat_approve_permissions bare",
      },
      {
          .cmd = "chat_approve_permissions",
          .args = R"({"chatId":"$A","requestIds":["r"],"answers":null})",
          .frame = R"({"type":"approve_chat_permissions","chat_id":"$A","request_ids":["r"],"answers":{}})",
          .name = "chat_approve_permissions null answers",
      },
      {
          .cmd = "chat_approve_permissions",
          .args = R"({"chatId":"$A","requestIds":["r"],"answers":{"r":{"q":"yes"}}})",
          .frame = R"({"type":"approve_chat_permissions","chat_id":"$A","request_ids":["r"],"answers":{"r":{"q":"yes"}}})",
          .name = "chat_approve_permissions answered",
      },
      {
          .cmd = "chat_resolve_assistant_action",
          .args = R"({"chatId":"$A","actionId":"{$B}","outcome":{"status":"declined"}})",
          .frame = R"({"type":"resolve_assistant_action","chat_id":"$A","action_id":"$B","outcome":{"status":"declined","detail":null}})",
          .name = "chat_resolve_assistant_action without detail",
      },
      {
          .cmd = "chat_resolve_assistant_action",
          .args = R"({"chatId":"$A","actionId":"$B","outcome":["failed","no such task"]})",
          .frame = R"({"type":"resolve_assistant_action","chat_id":"$A","action_id":"$B","outcome":{"status":"failed","detail":"no such task"}})",
          .name = "chat_resolve_assistant_action positional",
      },
      {
          .cmd = "chat_stop",
          .args = R"({"chatId":"$A"})",
          .frame = R"({"type":"stop_chat","chat_id":"$A"})",
          .name = "chat_stop",
      },
      {
          .cmd = "chat_retry",
          .args = R"({"chatId":"$A"})",
          .frame = R"({"type":"retry_chat_turn","chat_id":"$A"})",
          .name = "chat_retry",
      },
      {
          .cmd = "chat_add_attachments",
          .args = R"({"chatId":"$A","items":[]})",
          .frame = R"({"type":"add_chat_attachments","chat_id":"$A","items":[]})",
          .name = "chat_add_attachments empty",
      },
      {
          .cmd = "chat_add_attachments",
          .args = R"({"chatId":"$A","items":[{"nodeId":"$B","path":"/p","kind":"file"}]})",
          .frame = R"({"type":"add_chat_attachments","chat_id":"$A","items":[{"node_id":null,"node_label":null,"path":"/p","kind":"file"}]})",
          .name = "chat_add_attachments loses a camelCase node id",
      },
      {
          .cmd = "chat_remove_attachments",
          .args = R"({"chatId":"$A","attachmentIds":["$B","{$B}"]})",
          .frame = R"({"type":"remove_chat_attachments","chat_id":"$A","attachment_ids":["$B","$B"]})",
          .name = "chat_remove_attachments keeps repeats",
      },
      {
          .cmd = "chat_remove_attachments",
          .args = R"({"chatId":"$A","attachmentIds":[]})",
          .frame = R"({"type":"remove_chat_attachments","chat_id":"$A","attachment_ids":[]})",
          .name = "chat_remove_attachments empty",
      },
      {
          .cmd = "chat_attachment_statuses",
          .args = R"({"chatId":"$A","refresh":false})",
          .frame = R"({"type":"get_chat_attachment_statuses","chat_id":"$A","refresh":false})",
          .name = "chat_attachment_statuses",
      },
      {
          .cmd = "chat_design_screens",
          .args = R"({"chatId":"$A"})",
          .frame = R"({"type":"get_chat_design_screens","chat_id":"$A"})",
          .name = "chat_design_screens",
      },
  };
  Linked l;
  l.node.chats().set_form({.silent = true});  // the frames are what is looked at here
  l.connect();
  l.expect_requests(cases, expand);
}

TEST(ChatCommandsHeadless, AFailedCallSendsNothingAndNamesTheFirstFault) {
  const std::string kinds = "unknown variant `shared`, expected one of `dedicated`, `common`, `notes`, `design`, `assistant`";
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      // Arguments are read in their order; the first that cannot be read ends the call.
      {"chat_create", R"({})", missing_arg("title", "chat_create")},
      {"chat_create", R"({"title":"t","provider":"claude","workspaceKind":"common"})", missing_arg("settings", "chat_create")},
      {"chat_create", R"({"title":"t","provider":"Claude","settings":{},"workspaceKind":"common"})",
       arg_error("provider", "chat_create", "unknown variant `Claude`, expected one of `claude`, `codex`, `opencode`, `openrouter`")},
      {"chat_create", R"({"title":"t","provider":"claude","settings":null,"workspaceKind":"common"})",
       arg_error("settings", "chat_create", "invalid type: null, expected struct ChatSettings")},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"shared"})",
       arg_error("workspaceKind", "chat_create", kinds)},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"Notes"})",
       arg_error("workspaceKind", "chat_create",
                 "unknown variant `Notes`, expected one of `dedicated`, `common`, `notes`, `design`, `assistant`")},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"common","attachments":{}})",
       arg_error("attachments", "chat_create", "invalid type: map, expected a sequence")},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"common","attachments":[{"path":"/p"}]})",
       arg_error("attachments", "chat_create", "missing field `kind`")},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"common","attachments":["/p"]})",
       arg_error("attachments", "chat_create", "invalid type: string \"/p\", expected struct ChatAttachmentInput")},
      // Then the project id, an empty text included.
      {"chat_create", R"({"title":"t","projectId":"","provider":"claude","settings":{},"workspaceKind":"common"})",
       "invalid project id: " + uuid_error("")},
      {"chat_open", R"({"chatId":"x"})", "invalid chat id: " + uuid_error("x")},
      {"chat_rename", R"({"chatId":"x"})", missing_arg("title", "chat_rename")},
      {"chat_rename_workspace", R"({"chatId":"$A","name":null})",
       arg_error("name", "chat_rename_workspace", "invalid type: null, expected a string")},
      {"chat_set_report_tags", R"({"chatId":"$A","tags":"a"})",
       arg_error("tags", "chat_set_report_tags", "invalid type: string \"a\", expected a sequence")},
      {"chat_update_settings", R"({"chatId":"x","settings":{"pinned_node_id":""}})",
       arg_error("settings", "chat_update_settings", "UUID parsing failed: " + uuid_error(""))},
      {"chat_send", R"({"chatId":"$A","text":"t","files":[]})", missing_arg("linkedNotes", "chat_send")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[]})", missing_arg("files", "chat_send")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[{"name":"a","dataBase64":"aGk="}]})",
       arg_error("files", "chat_send", "missing field `data_base64`")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[{}]})",
       arg_error("files", "chat_send", "missing field `name`")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[["a"]]})",
       arg_error("files", "chat_send", "invalid length 1, expected struct ChatFileUploadInput with 2 elements")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[["a","","x"]]})",
       arg_error("files", "chat_send", "invalid length 3, expected fewer elements in array")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[{"name":"a","data_base64":null}]})",
       arg_error("files", "chat_send", "invalid type: null, expected a string")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[5]})",
       arg_error("files", "chat_send", "invalid type: integer `5`, expected struct ChatFileUploadInput")},
      {"chat_send", R"({"chatId":"$A","text":"t","linkedNotes":[],"files":[],"viewContext":"tasks"})",
       arg_error("viewContext", "chat_send", "invalid type: string \"tasks\", expected struct ViewContext")},
      // A bad pasted file is reported before a bad chat id.
      {"chat_send", R"({"chatId":"x","text":"t","linkedNotes":[],"files":[{"name":"a.png","data_base64":"aGk"}]})",
       "invalid base64 for a.png: Invalid padding"},
      {"chat_send", R"({"chatId":"x","text":"t","linkedNotes":[],"files":[{"name":"a","data_base64":"aGk=\n"}]})",
       "invalid base64 for a: Invalid symbol 61, offset 3."},
      {"chat_send", R"({"chatId":"x","text":"t","linkedNotes":[],"files":[]})", "invalid chat id: " + uuid_error("x")},
      {"chat_approve_permissions", R"({"chatId":"$A"})", missing_arg("requestIds", "chat_approve_permissions")},
      {"chat_approve_permissions", R"({"chatId":"$A","requestIds":[],"answers":{"r":"yes"}})",
       arg_error("answers", "chat_approve_permissions", "invalid type: string \"yes\", expected a map")},
      {"chat_resolve_assistant_action", R"({"chatId":"x","actionId":"y"})", missing_arg("outcome", "chat_resolve_assistant_action")},
      {"chat_resolve_assistant_action", R"({"chatId":"$A","actionId":"$B","outcome":{"status":"Applied"}})",
       arg_error("outcome", "chat_resolve_assistant_action",
                 "unknown variant `Applied`, expected one of `applied`, `declined`, `failed`")},
      // Both ids malformed: the chat id is reported.
      {"chat_resolve_assistant_action", R"({"chatId":"x","actionId":"y","outcome":{"status":"applied"}})",
       "invalid chat id: " + uuid_error("x")},
      {"chat_resolve_assistant_action", R"({"chatId":"$A","actionId":"y","outcome":{"status":"applied"}})",
       "invalid action id: " + uuid_error("y")},
      {"chat_stop", R"({"chatId":""})", "invalid chat id: " + uuid_error("")},
      {"chat_retry", R"({})", missing_arg("chatId", "chat_retry")},
      {"chat_add_attachments", R"({"chatId":"$A","items":{}})",
       arg_error("items", "chat_add_attachments", "invalid type: map, expected a sequence")},
      {"chat_add_attachments", R"({"chatId":"$A","items":[{"node_id":"","path":"/p","kind":"file"}]})",
       arg_error("items", "chat_add_attachments", "UUID parsing failed: " + uuid_error(""))},
      {"chat_add_attachments", R"({"chatId":"$A","items":[{"path":"/p","kind":"directory"}]})",
       arg_error("items", "chat_add_attachments", "unknown variant `directory`, expected `file` or `dir`")},
      // Attachment ids before the chat id, the first bad one only.
      {"chat_remove_attachments", R"({"chatId":"x","attachmentIds":["$B","y","z"]})",
       "invalid attachment id: " + uuid_error("y")},
      {"chat_remove_attachments", R"({"chatId":"x","attachmentIds":["$B"]})", "invalid chat id: " + uuid_error("x")},
      {"chat_attachment_statuses", R"({"chatId":"$A"})", missing_arg("refresh", "chat_attachment_statuses")},
      {"chat_attachment_statuses", R"({"chatId":"$A","refresh":null})",
       arg_error("refresh", "chat_attachment_statuses", "invalid type: null, expected a boolean")},
      {"chat_design_screens", R"({"chatId":5})",
       arg_error("chatId", "chat_design_screens", "invalid type: integer `5`, expected a string")},
  };
  Linked l;
  l.connect();
  l.expect_refusals_before(cases, expand, "chat_list", "list_chats");
}

TEST(ChatCommandsHeadless, WithoutALinkEveryCommandFailsAndNothingIsSent) {
  const std::string no_link = "not connected to daemon";
  const std::vector<marnox::testsupport::RefusalCase> calls = {
      {"chat_list", "{}", no_link},
      {"chat_create", R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"common"})", no_link},
      {"chat_open", R"({"chatId":"$A"})", no_link},
      {"chat_rename", R"({"chatId":"$A","title":"t"})", no_link},
      {"chat_rename_workspace", R"({"chatId":"$A","name":"n"})", no_link},
      {"chat_set_report_tags", R"({"chatId":"$A","tags":[]})", no_link},
      {"chat_update_settings", R"({"chatId":"$A","settings":{}})", no_link},
      {"chat_delete", R"({"chatId":"$A"})", no_link},
      {"chat_send", R"({"chatId":"$A","text":"","linkedNotes":[],"files":[]})", no_link},
      {"chat_approve_permissions", R"({"chatId":"$A","requestIds":[]})", no_link},
      {"chat_stop", R"({"chatId":"$A"})", no_link},
      {"chat_retry", R"({"chatId":"$A"})", no_link},
      {"chat_add_attachments", R"({"chatId":"$A","items":[]})", no_link},
      {"chat_remove_attachments", R"({"chatId":"$A","attachmentIds":[]})", no_link},
      {"chat_attachment_statuses", R"({"chatId":"$A","refresh":true})", no_link},
      {"chat_design_screens", R"({"chatId":"$A"})", no_link},
      {"chat_resolve_assistant_action", R"({"chatId":"$A","actionId":"$B","outcome":{"status":"applied"}})", no_link},
  };
  Linked l;
  marnox::testsupport::expect_refusals(l.host, calls, expand);
  // The checks still come first.
  EXPECT_EQ(l.host.call("chat_open", json::object{{"chatId", "x"}}).error, "invalid chat id: " + uuid_error("x"));
  json::array seventeen(17, json::object{{"name", "f"}, {"data_base64", "%"}});
  EXPECT_EQ(l.host.call("chat_send", json::object{{"chatId", "x"}, {"text", ""}, {"linkedNotes", json::array{}},
                                                  {"files", seventeen}}).error,
            "a chat message can contain at most 16 pasted files");
  EXPECT_TRUE(l.node.received().empty());
}

TEST(ChatEventsHeadless, TheNodesAnswersBecomeTheirEvents) {
  Linked l;
  l.connect();
  ASSERT_TRUE(l.host.call("chat_create", json::parse(expand(
      R"({"title":"plan","provider":"codex","settings":{"model":"o3"},"workspaceKind":"design","attachments":[{"path":"/src","kind":"dir","node_label":"here"}]})"))).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-created"));
  const auto chats = l.node.chats().chats();
  ASSERT_EQ(chats.size(), 1u);
  const protocol::ChatInfo& chat = chats[0];
  const std::string id = chat.id.to_string();
  auto created = l.last("kolm:chat-created").payload;
  EXPECT_TRUE(keys_sorted(created));
  EXPECT_EQ(protocol::from_json_value<protocol::ChatInfo>(created.at("chat")).value(), chat);
  // No project and no owner: the keys are left out, the other nones are null.
  EXPECT_FALSE(created.at("chat").as_object().contains("project_id"));
  EXPECT_FALSE(created.at("chat").as_object().contains("owner"));
  EXPECT_TRUE(created.at("chat").at("session_id").is_null());
  EXPECT_EQ(created.at("chat").at("model"), "o3");

  ASSERT_TRUE(l.host.call("chat_send", json::object{{"chatId", id}, {"text", "hello"}, {"linkedNotes", json::array{}},
                                                    {"files", json::array{json::object{{"name", "a.txt"}, {"data_base64", "aGk="}}}}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-history"));
  auto turn = l.last("kolm:chat-history").payload;
  EXPECT_EQ(turn.at("append"), true);
  EXPECT_EQ(turn.at("entries").at(0).at("line"), "user: hello [a.txt]");
  EXPECT_EQ(l.last("kolm:chat-updated").payload.at("chat").at("is_working"), true);
  // The node got the decoded bytes, written again as Base64.
  EXPECT_EQ(l.node.chats().requests("send_chat_message").at(0).at("files").at(0).at("data"), "aGk=");

  ASSERT_TRUE(l.host.call("chat_open", json::object{{"chatId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-history", 2));
  auto opened = l.last("kolm:chat-history").payload;
  EXPECT_TRUE(keys_sorted(opened));
  EXPECT_EQ(opened.at("append"), false);
  EXPECT_EQ(opened.at("entries").as_array().size(), 1u);

  ASSERT_TRUE(l.host.call("chat_attachment_statuses", json::object{{"chatId", id}, {"refresh", true}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-attachment-statuses"));
  auto statuses = l.last("kolm:chat-attachment-statuses").payload;
  EXPECT_EQ(statuses.at("chat_id"), id.c_str());
  EXPECT_EQ(json::serialize(statuses.at("statuses").at(0).at("attachment").at("node_label")), R"("here")");
  EXPECT_EQ(statuses.at("statuses").at(0).at("availability"), "local");

  l.node.chats().set_screens(chat.id, {{"home", "<main/>"}});
  ASSERT_TRUE(l.host.call("chat_design_screens", json::object{{"chatId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-design-screens"));
  EXPECT_EQ(json::serialize(l.last("kolm:chat-design-screens").payload),
            R"({"chat_id":")" + id + R"(","screens":[{"html":"<main/>","name":"home"}]})");

  ASSERT_TRUE(l.host.call("chat_rename", json::object{{"chatId", id}, {"title", "renamed"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-updated", 2));
  EXPECT_EQ(l.last("kolm:chat-updated").payload.at("chat").at("title"), "renamed");

  ASSERT_TRUE(l.host.call("chat_list").ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-list"));
  EXPECT_EQ(l.last("kolm:chat-list").payload.at("chats").as_array().size(), 1u);

  ASSERT_TRUE(l.host.call("chat_delete", json::object{{"chatId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-deleted"));
  EXPECT_EQ(json::serialize(l.last("kolm:chat-deleted").payload), R"({"chat_id":")" + id + R"("})");
  EXPECT_TRUE(l.node.chats().chats().empty());

  // The node trusts no id it is given: an unknown chat is its error, shown as such.
  ASSERT_TRUE(l.host.call("chat_stop", json::object{{"chatId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:error"));
  EXPECT_EQ(l.last("kolm:error").payload.at("message"), ("unknown chat " + id).c_str());
}

TEST(ChatEventsHeadless, ArrayFormsFromTheNodeReadTheSame) {
  Linked l;
  l.connect();
  l.node.chats().set_form({.array = true});
  ASSERT_TRUE(l.host.call("chat_create", json::parse(expand(
      R"({"title":"t","provider":"claude","settings":{},"workspaceKind":"notes","projectId":"$A","owner":{"user":"me"}})"))).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-created"));
  const auto chat = l.node.chats().chats().at(0);
  EXPECT_EQ(l.node.chats().text_of(server::ChatDeleted{chat.id}), R"(["chat_deleted",")" + chat.id.to_string() + R"("])");
  auto created = l.last("kolm:chat-created").payload.at("chat");
  EXPECT_EQ(created.at("project_id"), kA);
  EXPECT_EQ(json::serialize(created.at("owner")), R"({"team_shared":false,"user":"me"})");
  EXPECT_EQ(protocol::from_json_value<protocol::ChatInfo>(created).value(), chat);
  ASSERT_TRUE(l.host.call("chat_open", json::object{{"chatId", chat.id.to_string()}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:chat-history"));
  EXPECT_EQ(l.last("kolm:chat-history").payload.at("append"), false);
}

TEST(ChatEventsHeadless, ANodeThatRefusesOrSaysNothingLeavesOnlyItsError) {
  Linked l;
  l.connect();
  l.node.chats().set_form({.refuse = "chats are disabled on this node"});
  ASSERT_TRUE(l.host.call("chat_list").ok);
  ASSERT_TRUE(l.host.wait_event("kolm:error"));
  EXPECT_EQ(l.last("kolm:error").payload.at("message"), "chats are disabled on this node");
  l.node.chats().set_form({.silent = true});
  ASSERT_TRUE(l.host.call("chat_list").ok);
  ASSERT_TRUE(l.node.wait_for([&](const std::vector<std::string>& r) { return l.requests_of(r).size() == 2; }));
  l.sync();
  EXPECT_EQ(names_of(l.routed()), (std::vector<std::string>{"kolm:error", "kolm:notes-changed"}));
  EXPECT_EQ(l.node.chats().requests("list_chats").size(), 2u);
}

TEST(ChatEventsHeadless, UnaskedMessagesReachTheirEventsAndBadFramesAreDropped) {
  HeadlessHost::Options o;
  o.env["SPDLOG_LEVEL"] = "debug";
  Linked l(std::move(o));
  l.connect();
  protocol::ChatInfo chat = SimChats::make("c");
  l.node.chats().add(chat);
  const std::string c = R"({"id":"$A","title":"t","provider":"claude","workspace_kind":"common","workspace_dir":"/w","is_working":false,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T05:04:05+02:00"})";
  const std::vector<std::string> unrouted = {
      R"({"type":"assistant_action_proposed","chat_id":"$A","action_id":"$B","summary":"s"})",
      R"({"type":"chat_context_listing","chat_id":"$A","entries":[]})",
      R"(["chat_context_file","$A","p","c",false])",
  };
  const std::vector<std::string> bad = {
      R"({"type":"chat_list","chats":[)" + c + R"(,{"id":"$B"}]})",
      R"({"type":"chat_created","chat":null})",
      R"({"type":"chat_deleted","chat_id":"$A","chat_id":"$A"})",
      R"({"type":"chat_history","chat":)" + c + R"(,"entries":[{"id":"$B","recorded_at":"2026-01-02T03:04:05Z"}],"append":false})",
      R"({"type":"chat_attachment_statuses","chat_id":"$A"})",
  };
  for (const auto& f : unrouted) l.node.push_text(expand(f));
  for (const auto& f : bad) l.node.push_text(expand(f));
  l.node.push_text(expand(R"({"type":"chat_updated","chat":)" + c + R"(,"from_a_newer_node":[1]})"));
  l.node.push_text(l.node.chats().text_of(l.node.chats().said(chat.id, "agent: done")));
  l.node.push_text(l.node.chats().text_of(l.node.chats().deleted(chat.id)));
  l.sync();
  EXPECT_EQ(names_of(l.routed()), (std::vector<std::string>{"kolm:chat-updated", "kolm:chat-history", "kolm:chat-deleted",
                                                            "kolm:notes-changed"}));
  auto updated = l.last("kolm:chat-updated").payload.at("chat");
  EXPECT_EQ(updated.at("updated_at"), "2026-01-02T03:04:05Z");
  EXPECT_FALSE(updated.as_object().contains("from_a_newer_node"));
  EXPECT_EQ(l.last("kolm:chat-history").payload.at("entries").at(0).at("line"), "agent: done");
  l.expect_logged_drops(unrouted.size(), bad.size());
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kChatsSpecialRoutes{
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"chat_context_listing", "chat_context_file"}},
};
}  // namespace
}  // namespace chats_headless_test
