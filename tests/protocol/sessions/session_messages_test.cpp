// The session messages whose fields are session records: one instance of each with every
// field set and its exact wire text; the omission rules of the requests and of
// session_claimed; the array forms the node may send.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../fixed_ids.hpp"
#include "../message_cases.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::protocol {
namespace session_messages_test {
namespace {

using namespace fixed_ids;
using message_cases::client_text;

// A session with one member of each kind set; the record's own tests cover the rest.
SessionInfo session() {
  SessionInfo si;
  si.id = kIdA;
  si.name = "build";
  si.mode = SessionMode::Sdk;
  si.working_dir = "/srv/app";
  si.model = "m1";
  si.created_at = UtcTime::from_unix_seconds(1767323045);
  si.last_active = UtcTime::from_unix_seconds(1767323046, 250000000);
  si.attached_clients = 2;
  si.node_id = kIdB;
  si.kind = TerminalKindShell{"bash", std::vector<std::string>{"-l"}};
  si.provider = AgentProvider::Codex;
  si.tags = {"ci"};
  si.owner = ClientIdentity{"laptop", std::nullopt, "ann", true};
  si.pty_cols = 120;
  return si;
}

std::string session_text() {
  return s(R"({"id":")", kA,
           R"(","name":"build","mode":"sdk","working_dir":"/srv/app","model":"m1",)"
           R"("created_at":"2026-01-02T03:04:05Z","last_active":"2026-01-02T03:04:06.250Z","attached_clients":2,)"
           R"("node_id":")",
           kB,
           R"(","kind":{"type":"shell","command":"bash","args":["-l"]},"provider":"codex","hidden":false,)"
           R"("is_team_leader":false,"tags":["ci"],"owner":{"device":"laptop","user":"ann","team_shared":true},)"
           R"("pty_cols":120,"agent_working":false,"awaiting_input":false})");
}

// ---- requests ---------------------------------------------------------------------------------

TEST(SessionRequests, NewSessionEveryFieldSet) {
  client::NewSession m{"/w",  SessionMode::Sdk, "n", std::vector<std::string>{"--x"}, "cmd", kIdA, "bob", kIdB, 80, 24,
                       AgentProvider::OpenRouter, "r1", true, {"a", "b"}, ClientIdentity{"d", "acc", "u", true}};
  EXPECT_EQ(client_text(m),
            s(R"({"type":"new_session","working_dir":"/w","mode":"sdk","name":"n","arguments":["--x"],)"
              R"("command":"cmd","project_id":")",
              kA, R"(","run_as_user":"bob","node_id":")", kB,
              R"(","cols":80,"rows":24,"provider":"openrouter","resume_id":"r1","hidden":true,"tags":["a","b"],)"
              R"("owner":{"device":"d","account":"acc","user":"u","team_shared":true}})"));
}

TEST(SessionRequests, NewSessionWithNothingOptional) {
  client::NewSession m;
  m.working_dir = "";
  EXPECT_EQ(client_text(m),
            R"({"type":"new_session","working_dir":"","mode":"pty","name":null,"arguments":null,"command":null,)"
            R"("project_id":null,"run_as_user":null,"node_id":null,"cols":null,"rows":null,"provider":"claude",)"
            R"("resume_id":null,"hidden":false,"tags":[]})");
  m.owner = ClientIdentity{};
  EXPECT_TRUE(client_text(m).ends_with(R"("tags":[],"owner":{"team_shared":false}})"));
}

TEST(SessionRequests, ClaimSession) {
  struct Case {
    client::ClaimSession m;
    std::string wire;
  };
  const Case cases[] = {
      {{kIdA, "work", "conn-7", {"old-1", "old-2"}, true, ClientIdentity{std::nullopt, std::nullopt, "u", false}},
       s(R"({"type":"claim_session","session_id":")", kA,
         R"(","client_name":"work","connection_id":"conn-7","reclaim_connection_ids":["old-1","old-2"],)"
         R"("force":true,"holder":{"user":"u","team_shared":false}})")},
      {{kIdA, std::nullopt, std::nullopt, {}, false, std::nullopt},
       s(R"({"type":"claim_session","session_id":")", kA,
         R"(","client_name":null,"reclaim_connection_ids":[],"force":false})")},
      {{kIdA, std::nullopt, std::nullopt, {}, false, ClientIdentity{std::nullopt, std::nullopt, std::nullopt, true}},
       s(R"({"type":"claim_session","session_id":")", kA,
         R"(","client_name":null,"reclaim_connection_ids":[],"force":false,"holder":{"team_shared":true}})")},
  };
  for (const Case& c : cases) EXPECT_EQ(client_text(c.m), c.wire);
}

// ---- node messages -----------------------------------------------------------------------------

struct ServerCase {
  const char* name;
  ServerMessage msg;
  std::string wire;
};

class SessionServerWire : public testing::TestWithParam<ServerCase> {};

TEST_P(SessionServerWire, WritesExactTextThatReadsBack) {
  const ServerCase& c = GetParam();
  EXPECT_EQ(server_message_text(c.msg), c.wire);
  auto back = decode_server_message(c.wire);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(server_message_tag(*back), server_message_tag(c.msg));
  EXPECT_EQ(server_message_text(*back), c.wire);
}

template <class M>
ServerMessage msg(M m) {
  return ServerMessage(std::move(m));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SessionServerWire,
    testing::ValuesIn(std::vector<ServerCase>{
        ServerCase{"session_created", msg(server::SessionCreated{session()}),
                   s(R"({"type":"session_created","session":)", session_text(), "}")},
        ServerCase{"session_list", msg(server::SessionList{{session(), session()}}),
                   s(R"({"type":"session_list","sessions":[)", session_text(), ",", session_text(), "]}")},
        ServerCase{"session_list_empty", msg(server::SessionList{}), R"({"type":"session_list","sessions":[]})"},
        ServerCase{"session_updated", msg(server::SessionUpdated{session()}),
                   s(R"({"type":"session_updated","session":)", session_text(), "}")},
        ServerCase{"session_claimed",
                   msg(server::SessionClaimed{kIdA, "ann", "claim-1", ClientIdentity{"d", std::nullopt, std::nullopt, false}}),
                   s(R"({"type":"session_claimed","session_id":")", kA,
                     R"(","claimed_by":"ann","claim_id":"claim-1","claim_holder":{"device":"d","team_shared":false}})")},
        ServerCase{"session_claimed_released", msg(server::SessionClaimed{kIdA, std::nullopt, std::nullopt, std::nullopt}),
                   s(R"({"type":"session_claimed","session_id":")", kA, R"(","claimed_by":null})")},
        ServerCase{"terminal_opened", msg(server::TerminalOpened{session()}),
                   s(R"({"type":"terminal_opened","session":)", session_text(), "}")},
        ServerCase{"node_command_started", msg(server::NodeCommandStarted{"node-a", "deploy", session()}),
                   s(R"({"type":"node_command_started","node_id":"node-a","command_name":"deploy","session":)",
                     session_text(), "}")},
        ServerCase{"process_list",
                   msg(server::ProcessList{{ProcessInfo{42, "/w", "claude --resume"}, ProcessInfo{7, std::nullopt, std::nullopt}}}),
                   R"({"type":"process_list","processes":[{"pid":42,"working_dir":"/w","cmdline":"claude --resume"},)"
                   R"({"pid":7,"working_dir":null,"cmdline":null}]})"},
        ServerCase{"os_user_list",
                   msg(server::OsUserList{"node-a", {OsUserInfo{"ann", 1000, false, "/home/ann"}, OsUserInfo{"daemon"}}}),
                   R"({"type":"os_user_list","node_id":"node-a","users":[{"username":"ann","uid":1000,"is_system":false,)"
                   R"("home_dir":"/home/ann"},{"username":"daemon","uid":null,"is_system":false,"home_dir":null}]})"},
        ServerCase{"agent_event",
                   msg(server::AgentEvent{kIdB, AgentEvent{AgentEventToolCallStarted{"t1", "Read", "a.txt"}}}),
                   s(R"({"type":"agent_event","run_id":")", kB,
                     R"(","event":{"type":"tool_call_started","id":"t1","name":"Read","input_summary":"a.txt"}})")}}),
    [](const testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

TEST(SessionServerRead, SessionClaimedAbsentAndNullAreTheSame) {
  for (const std::string& tail : {std::string(), std::string(R"(,"claimed_by":null,"claim_id":null,"claim_holder":null)")}) {
    auto r = decode_server_message(s(R"({"type":"session_claimed","session_id":")", kA, "\"", tail, "}"));
    ASSERT_TRUE(r.has_value()) << r.error().what();
    const auto& m = get<server::SessionClaimed>(*r);
    EXPECT_FALSE(m.claimed_by || m.claim_id || m.claim_holder);
  }
}

TEST(SessionServerRead, ArrayForms) {
  struct Case {
    std::string text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {s(R"(["session_claimed",")", kA, R"("])"), ""},
      {s(R"(["session_claimed",")", kA, R"(",null,"c",{}])"), ""},
      {s(R"(["session_claimed",")", kA, R"(",null,"c",{},1])"), "invalid length 5, expected 4 elements in sequence"},
      {s(R"(["os_user_list","n",[["root"]]])"), ""},
      {s(R"(["os_user_list","n"])"), "invalid length 1, expected struct variant ServerMessage::OsUserList with 2 elements"},
      {s(R"(["os_user_list","n",[],1])"), "invalid length 3, expected 2 elements in sequence"},
      {s(R"(["session_list"])"), "invalid length 0, expected struct variant ServerMessage::SessionList with 1 element"},
      {s(R"(["process_list",[[1]]])"), ""},
      {s(R"(["pty_resize_boundary",")", kA, R"(",9,80,24])"), ""},
      {s(R"(["pty_resize_result",")", kA, R"(",")", kA, R"(","applied",80,24])"), ""},
      {s(R"(["session_completed",")", kA, R"("])"), ""},
      {s(R"(["agent_login_completed",")", kA, R"(",true])"), ""},
      {s(R"(["agent_login_prompt",")", kA, R"(","codex","u"])"),
       "invalid length 4, expected struct variant ServerMessage::AgentLoginPrompt with 5 elements"},
      {s(R"(["agent_auth_required",")", kA, R"("])"),
       "invalid length 2, expected struct variant ServerMessage::AgentAuthRequired with 5 elements"},
      {s(R"(["session_lost",")", kA, R"("])"), "invalid length 1, expected struct variant ServerMessage::SessionLost with 2 elements"},
      {s(R"(["session_lost",")", kA, R"(",null])"), ""},
      {s(R"(["resync_required",")", kA, R"("])"),
       "invalid length 1, expected struct variant ServerMessage::ResyncRequired with 2 elements"},
      {s(R"(["attached",")", kA, R"(",1])"), "invalid length 2, expected 1 element in sequence"},
      {s(R"({"type":"os_user_list","users":[],"node_id":"n","node_id":"m"})"), "duplicate field `node_id`"},
      {s(R"({"type":"os_user_list"})"), "missing field `node_id`"},
      {s(R"({"type":"os_user_list","node_id":"n","users":[{"username":"a","is_system":null}]})"),
       "invalid type: null, expected a boolean"},
      {s(R"({"type":"node_command_started","node_id":"not a uuid","command_name":"c"})"), "missing field `session`"},
      {s(R"({"type":"session_created","session":null})"), "invalid type: null, expected struct SessionInfo"},
  };
  for (const Case& c : cases) {
    auto r = decode_server_message(c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(r.has_value()) << c.text << " -> " << r.error().what();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text, c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace session_messages_test
}  // namespace marnox::protocol
