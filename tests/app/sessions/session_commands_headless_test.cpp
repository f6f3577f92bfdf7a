// The session commands through the whole back end (marnox-headless) against the simulated
// node: the exact frame each command sends, the order of its failures, and the waits of
// creation, kill, attachments and the side channel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::SimCreateReply;
using marnox::testsupport::SimKillReply;
using marnox::testsupport::SimNodeOptions;
using marnox::testsupport::SimSideReply;

namespace session_commands_headless_test {
namespace {

constexpr const char* kUpper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* kLower = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
constexpr const char* kOther = "0d1c4b52-58a2-4f5e-9d61-3a0d2f0c7e11";
constexpr std::size_t kCap = 10 * 1024 * 1024;

using Env = std::map<std::string, std::optional<std::string>>;

HeadlessHost::Options with_env(Env env) {
  HeadlessHost::Options o;
  o.env = std::move(env);
  return o;
}

// The short waits most tests run with; a real-time case of each wait is below.
std::map<std::string, std::optional<std::string>> short_waits() {
  return {{"MARNOX_HEADLESS_SESSION_CREATE_WAIT_MS", "400"},
          {"MARNOX_HEADLESS_KILL_WAIT_MS", "400"},
          {"MARNOX_HEADLESS_ATTACHMENT_WAIT_MS", "400"},
          {"MARNOX_HEADLESS_SIDE_CHANNEL_WAIT_MS", "400"}};
}

json::object connect_args(const std::string& address, std::optional<std::string> profile = std::nullopt) {
  json::object a{{"addresses", json::array{json::value(address)}}, {"token", "node-token"}};
  if (profile) a["profileName"] = *profile;
  return a;
}

struct Linked : marnox::testsupport::LinkedHost {
  explicit Linked(Env env = short_waits(), SimNodeOptions o = {})
      : LinkedHost({.host = with_env(std::move(env)), .node = std::move(o), .connect = Await::Connected}) {}

  // Creates a session through the client and returns its id.
  std::string create(json::object extra = {}) {
    json::object args{{"workingDir", "/srv"}, {"mode", "pty"}};
    for (auto& [k, v] : extra) args[k] = v;
    auto r = host.call("new_session", args);
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? std::string(r.value.as_string()) : std::string();
  }
};

// ---------------------------------------------------------------------------------------
// Frames

TEST(SessionCommandsHeadless, EachCommandSendsItsExactFrame) {
  // Each frame is what the node receives, byte for byte.
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"send_pty_input", R"({"sessionId":"U","data":[3,0,255]})",
       R"({"type":"send_pty_input","session_id":"L","data":[3,0,255]})"},
      {"send_pty_input", R"({"sessionId":"U","data":[]})", R"({"type":"send_pty_input","session_id":"L","data":[]})"},
      {"send_input", R"({"sessionId":"U","input":""})", R"({"type":"send_input","session_id":"L","input":""})"},
      // The link's own connection id is not the page's to give.
      {"send_input", R"({"sessionId":"U","input":"x","connectionId":"c"})",
       R"({"type":"send_input","session_id":"L","input":"x"})"},
      {"resize_pty", R"({"sessionId":"U","requestId":"O","rows":2,"cols":3,"connectionId":"c"})",
       R"({"type":"resize_pty","session_id":"L","request_id":"O","rows":2,"cols":3})"},
      {"resize_pty", R"({"sessionId":"U","requestId":"O","rows":0,"cols":0})",
       R"({"type":"resize_pty","session_id":"L","request_id":"O","rows":0,"cols":0})"},
      {"subscribe_output", R"({"sessionId":"U"})", R"({"type":"subscribe_output","session_id":"L","from_seq":null})"},
      {"subscribe_output", R"({"sessionId":"U","fromSeq":0})",
       R"({"type":"subscribe_output","session_id":"L","from_seq":0})"},
      {"unsubscribe_output", R"({"sessionId":"U"})", R"({"type":"unsubscribe_output","session_id":"L"})"},
      {"get_session_history", R"({"sessionId":"U","requestId":"O"})",
       R"({"type":"get_session_history","session_id":"L","request_id":"O","limit":null,"client_cols":null,"tail_rows":null})"},
      {"get_session_history", R"({"sessionId":"U","requestId":"O","limit":4294967295,"clientCols":80,"tailRows":5})",
       R"({"type":"get_session_history","session_id":"L","request_id":"O","limit":4294967295,"client_cols":80,"tail_rows":5})"},
      {"get_session_history_page", R"({"sessionId":"U","generation":2,"beforeRow":10,"maxRows":50})",
       R"({"type":"get_session_history_page","session_id":"L","client_cols":null,"generation":2,"before_row":10,"max_rows":50})"},
      {"list_sessions", "{}", R"({"type":"list_sessions"})"},
      {"attach_session", R"({"sessionId":"U"})", R"({"type":"attach","session_id":"L"})"},
      {"detach_session", R"({"sessionId":"U"})", R"({"type":"detach","session_id":"L"})"},
      {"open_session", R"({"sessionId":"U"})", R"({"type":"open_session","session_id":"L"})"},
      {"close_session", R"({"sessionId":"U"})", R"({"type":"close_session","session_id":"L"})"},
      {"rename_session", R"({"sessionId":"U","name":""})", R"({"type":"rename_session","session_id":"L","name":""})"},
      {"tag_session", R"({"sessionId":"U","tags":["b","a","b"]})",
       R"({"type":"tag_session","session_id":"L","tags":["b","a","b"]})"},
      {"tag_session", R"({"sessionId":"U","tags":[]})", R"({"type":"tag_session","session_id":"L","tags":[]})"},
      {"claim_session", R"({"sessionId":"U","force":true,"reclaimConnectionIds":[]})",
       R"({"type":"claim_session","session_id":"L","client_name":null,"connection_id":"conn-1","reclaim_connection_ids":[],"force":true})"},
      {"claim_session", R"({"sessionId":"U","force":false,"reclaimConnectionIds":["c0"],"holder":{"team_shared":true}})",
       R"({"type":"claim_session","session_id":"L","client_name":null,"connection_id":"conn-1","reclaim_connection_ids":["c0"],"force":false,"holder":{"team_shared":true}})"},
      {"adopt_session", R"({"pid":0})", R"({"type":"adopt_session","pid":0,"name":null,"working_dir":null})"},
      {"list_os_users", "{}", R"({"type":"list_os_users","node_id":null})"},
      {"list_os_users", R"({"nodeId":""})", R"({"type":"list_os_users","node_id":""})"},
      {"get_daemon_log", R"({"lines":0,"nodeId":"not-a-uuid"})",
       R"({"type":"get_daemon_log","lines":0,"node_id":"not-a-uuid"})"},
  };
  Linked l;
  auto fill = [](std::string s) {
    for (auto [from, to] : {std::pair{"\"U\"", kUpper}, std::pair{"\"L\"", kLower}, std::pair{"\"O\"", kOther}}) {
      for (std::size_t at; (at = s.find(from)) != std::string::npos;)
        s.replace(at, 3, std::string("\"") + to + "\"");
    }
    return s;
  };
  // The connect's own requests may still be arriving: count frames of each type only.
  l.expect_requests(cases, fill, marnox::testsupport::Among::ItsType);
}

TEST(SessionCommandsHeadless, ClaimNamesTheLinksProfile) {
  SimNode node;
  HeadlessHost host(with_env(short_waits()));
  json::object profile{{"name", "home"},
                       {"nodes", json::array{json::object{{"node_id", ""}, {"display_name", nullptr},
                                                          {"address", node.plain_address()},
                                                          {"addresses", json::array{}}}}},
                       {"token", "node-token"},
                       {"is_default", false},
                       {"use_tls", false},
                       {"updated_at", 0}};
  ASSERT_TRUE(host.call("save_profile", json::object{{"profile", profile}}).ok);
  ASSERT_TRUE(host.call("connect", connect_args(node.plain_address(), "home")).ok);
  auto r = host.call("claim_session", json::object{{"sessionId", kLower}, {"force", false},
                                                   {"reclaimConnectionIds", json::array{}}, {"holder", nullptr}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(node.wait_for_type("claim_session"));
  EXPECT_EQ(node.received().back(),
            std::string(R"({"type":"claim_session","session_id":")") + kLower +
                R"(","client_name":"home","connection_id":"conn-1","reclaim_connection_ids":[],"force":false})");
}

// ---------------------------------------------------------------------------------------
// Failures: arguments first, then the ids, then the link.

struct FailureCase {
  const char* cmd;
  const char* args;
  const char* error;  // "{parse}" stands for the UUID parser's text for "nope"
};

TEST(SessionCommandsHeadless, FailuresComeInArgumentIdLinkOrder) {
  const FailureCase cases[] = {
      {"attach_session", "{}",
       "invalid args `sessionId` for command `attach_session`: command attach_session missing required key sessionId"},
      {"attach_session", R"({"sessionId":"nope"})", "invalid session id: {parse}"},
      {"detach_session", R"({"sessionId":"nope"})", "{parse}"},
      {"attach_session", R"({"sessionId":"L"})", "not connected to daemon"},
      {"detach_session", R"({"sessionId":"L"})", "not connected to daemon"},
      {"send_pty_input", R"({"sessionId":"nope","data":[256]})", nullptr},  // the dispatcher's, on `data`
      {"send_pty_input", R"({"sessionId":"nope","data":[1]})", "invalid session id: {parse}"},
      {"send_pty_input", R"({"sessionId":"L","data":[1]})", "not connected to daemon"},
      {"resize_pty", R"({"sessionId":"nope","requestId":"nope","rows":1,"cols":1})", "invalid session id: {parse}"},
      {"resize_pty", R"({"sessionId":"L","requestId":"nope","rows":1,"cols":1})", "invalid resize request id: {parse}"},
      {"resize_pty", R"({"sessionId":"L","requestId":"L","rows":1,"cols":65536})", nullptr},
      {"resize_pty", R"({"sessionId":"L","requestId":"L","rows":1,"cols":1})", "not connected to daemon"},
      {"get_session_history", R"({"sessionId":"nope","requestId":"nope"})", nullptr},
      {"get_session_history", R"({"sessionId":"nope","requestId":"L"})", "invalid session id: {parse}"},
      // The page's limit is a u32, though the node reads a u64.
      {"get_session_history", R"({"sessionId":"nope","requestId":"L","limit":4294967296})",
       "invalid args `limit` for command `get_session_history`: invalid value: integer `4294967296`, expected u32"},
      {"get_session_history_page", R"({"sessionId":"L","beforeRow":1,"maxRows":1})", nullptr},
      {"subscribe_output", R"({"sessionId":"nope"})", "invalid session id: {parse}"},
      {"unsubscribe_output", R"({"sessionId":"nope"})", "invalid session id: {parse}"},
      {"get_session_history_page", R"({"sessionId":"nope","generation":1,"beforeRow":1,"maxRows":1})",
       "invalid session id: {parse}"},
      {"open_session", R"({"sessionId":"nope"})", "invalid session id: {parse}"},
      {"close_session", R"({"sessionId":"nope"})", "invalid session id: {parse}"},
      {"rename_session", R"({"sessionId":"nope"})", nullptr},
      {"rename_session", R"({"sessionId":"nope","name":"n"})", "invalid session id: {parse}"},
      {"tag_session", R"({"sessionId":"nope","tags":"a"})", nullptr},
      {"tag_session", R"({"sessionId":"nope","tags":[]})", "invalid session id: {parse}"},
      {"send_input", R"({"sessionId":"nope","input":""})", "invalid session id: {parse}"},
      {"send_input", R"({"sessionId":"L","input":""})", "not connected to daemon"},
      {"claim_session", R"({"sessionId":"L","force":true})", nullptr},
      // The force is read before the connections to reclaim, the id converted after both.
      {"claim_session", R"({"sessionId":"nope","reclaimConnectionIds":5,"force":"x"})",
       "invalid args `force` for command `claim_session`: invalid type: string \"x\", expected a boolean"},
      {"claim_session", R"({"sessionId":"nope","reclaimConnectionIds":[],"force":false})", "invalid session id: {parse}"},
      {"claim_session", R"({"sessionId":"L","force":true,"reclaimConnectionIds":[5]})",
       "invalid args `reclaimConnectionIds` for command `claim_session`: invalid type: integer `5`, expected a string"},
      {"claim_session", R"({"sessionId":"L","force":true,"reclaimConnectionIds":[]})", "not connected to daemon"},
      {"adopt_session", R"({"pid":-1})", nullptr},
      {"adopt_session", R"({"pid":1})", "not connected to daemon"},
      {"get_daemon_log", R"({"lines":1.5})", nullptr},
      {"list_os_users", "{}", "not connected to daemon"},
      {"list_sessions", "{}", "not connected to daemon"},
      {"kill_session", R"({"sessionId":""})", "invalid session id: {parse:}"},
      {"kill_session", R"({"sessionId":"L"})", "not connected to daemon"},
      {"new_session", R"({"mode":"pty"})", nullptr},
      {"new_session", R"({"workingDir":"/","mode":"adopted","provider":"nope"})", "unknown session mode: adopted"},
      {"new_session", R"({"workingDir":"/","mode":""})", "unknown session mode: "},
      {"new_session", R"({"workingDir":"/","mode":"pty","provider":"claude_code"})",
       "unknown agent provider: claude_code"},
      {"new_session", R"({"workingDir":"/","mode":"pty","provider":""})", "unknown agent provider: "},
      {"new_session", R"({"workingDir":"/","mode":"pty","projectId":"","nodeId":"nope"})", "{parse:}"},
      {"new_session", R"({"workingDir":"/","mode":"pty","nodeId":"nope"})", "{parse}"},
      {"new_session", R"({"workingDir":"/","mode":"pty","cols":70000})", nullptr},
      {"new_session", R"({"workingDir":"/","mode":"SDK"})", "not connected to daemon"},
      {"save_session_file", R"({"sessionId":"nope","filename":"a","dataBase64":"!"})", "invalid session id: {parse}"},
      {"save_session_file", R"({"sessionId":"L","filename":"a","dataBase64":"aGk="})", "not connected to daemon"},
      {"save_session_host_file", R"({"sessionId":"nope","hostPath":"/nonexistent"})", "invalid session id: {parse}"},
      {"save_session_host_file", R"({"sessionId":"L","hostPath":"/nonexistent"})",
       "cannot read /nonexistent: No such file or directory"},
      {"save_session_host_file", R"({"sessionId":"L","hostPath":"/"})", "not a file: /"},
      {"save_session_host_file", R"({"sessionId":"L","hostPath":"/dev/zero"})", "not a file: /dev/zero"},
      {"list_directory", R"({"path":"/","nodeAddress":"127.0.0.1:1"})", "not connected to daemon"},
      {"find_claude_processes", "{}", "not connected to daemon"},
  };
  HeadlessHost host;
  const std::string parse_nope = protocol::Uuid::parse("nope").error();
  const std::string parse_empty = protocol::Uuid::parse("").error();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    std::string args = c.args;
    for (std::size_t at; (at = args.find("\"L\"")) != std::string::npos;) args.replace(at, 3, std::string("\"") + kLower + "\"");
    auto r = host.call(c.cmd, json::parse(args));
    ASSERT_FALSE(r.ok);
    if (!c.error) {
      EXPECT_EQ(r.error.rfind("invalid args `", 0), 0u) << r.error;
      continue;
    }
    std::string want = c.error;
    if (auto at = want.find("{parse}"); at != std::string::npos) want.replace(at, 7, parse_nope);
    if (auto at = want.find("{parse:}"); at != std::string::npos) want.replace(at, 8, parse_empty);
    EXPECT_EQ(r.error, want);
  }
  // The Base64 decoder's own description stands after the prefix.
  auto bad = host.call("save_session_file", json::object{{"sessionId", kLower}, {"filename", "a"}, {"dataBase64", "aGk"}});
  EXPECT_EQ(bad.error, "invalid base64 payload: " + protocol::base64_field::decode("aGk").error());
}

// ---------------------------------------------------------------------------------------
// Creation

TEST(SessionCommandsHeadless, CreationSendsItsFrameAndReturnsTheId) {
  Linked l;
  struct ModeCase {
    const char* mode;
    const char* provider;  // null: absent
    const char* sent_mode;
    const char* sent_provider;
  };
  const ModeCase modes[] = {{"PTY", nullptr, "pty", "claude"},
                            {"Claude_Code", "OpenRouter", "pty", "openrouter"},
                            {"SDK", "codex", "sdk", "codex"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    json::object extra{{"mode", m.mode}};
    if (m.provider) extra["provider"] = m.provider;
    const std::string id = l.create(extra);
    auto uuid = protocol::Uuid::parse(id);
    ASSERT_TRUE(uuid) << "no session id: `" << id << "`";
    auto info = l.node.sessions().session(*uuid);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(l.last_frame("new_session"),
              std::string(R"({"type":"new_session","working_dir":"/srv","mode":")") + m.sent_mode +
                  R"(","name":null,"arguments":null,"command":null,"project_id":null,"run_as_user":null,)"
                  R"("node_id":null,"cols":null,"rows":null,"provider":")" +
                  m.sent_provider + R"(","resume_id":null,"hidden":false,"tags":[]})");
  }
  json::object full{{"name", ""},
                    {"arguments", json::array{"-x"}},
                    {"command", "bash"},
                    {"projectId", kUpper},
                    {"runAsUser", "ann"},
                    {"nodeId", kOther},
                    {"cols", 120},
                    {"rows", 40},
                    {"resumeId", "r1"},
                    {"hidden", true},
                    {"tags", json::array{"t"}},
                    {"owner", json::object{{"user", "ann"}}}};
  l.create(full);
  EXPECT_EQ(l.last_frame("new_session"),
            std::string(R"({"type":"new_session","working_dir":"/srv","mode":"pty","name":"","arguments":["-x"],)"
                        R"("command":"bash","project_id":")") +
                kLower + R"(","run_as_user":"ann","node_id":")" + kOther +
                R"(","cols":120,"rows":40,"provider":"claude","resume_id":"r1","hidden":true,"tags":["t"],)"
                R"("owner":{"user":"ann","team_shared":false}})");
  EXPECT_TRUE(l.host.wait_event("kolm:session-created", 4));
}

TEST(SessionCommandsHeadless, OneCreationSlotForOverlappingCalls) {
  Linked l;
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Silence});
  const long first = l.host.send("new_session", json::object{{"workingDir", "/a"}, {"mode", "pty"}});
  ASSERT_TRUE(l.node.wait_for_type("new_session", 1));
  const long second = l.host.send("new_session", json::object{{"workingDir", "/b"}, {"mode", "pty"}});
  auto r1 = l.host.wait_answer(first);
  ASSERT_FALSE(r1.ok);
  EXPECT_EQ(r1.error, "internal error: channel closed");
  ASSERT_TRUE(l.node.wait_for_type("new_session", 2));
  auto s = l.node.sessions().make("/b");
  l.node.push(l.node.sessions().created(s));
  auto r2 = l.host.wait_answer(second);
  ASSERT_TRUE(r2.ok) << r2.error;
  EXPECT_EQ(r2.value.as_string(), s.id.to_string());
}

TEST(SessionCommandsHeadless, NodeErrorsAndTheCreationTimeOut) {
  Linked l;
  // An error that names no UUID fails the waiting call with its text, whatever it says.
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Error, "working dir /nope does not exist"});
  auto r = l.host.call("new_session", json::object{{"workingDir", "/nope"}, {"mode", "pty"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "working dir /nope does not exist");
  // One that names a UUID is someone else's: the call waits on until its time-out.
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Error, "session {id} is busy"});
  r = l.host.call("new_session", json::object{{"workingDir", "/w"}, {"mode", "pty"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "timed out waiting for session creation");
}

// A call that gave up leaves nothing parked, so an answer that comes late goes nowhere
// and the next call gets its own answer.
TEST(SessionCommandsHeadless, ALateCreationAnswerCompletesNothing) {
  Linked l;
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Silence});
  auto r = l.host.call("new_session", json::object{{"workingDir", "/a"}, {"mode", "pty"}});
  EXPECT_EQ(r.error, "timed out waiting for session creation");
  auto late = l.node.sessions().make("/a");
  l.node.push(l.node.sessions().created(late));
  ASSERT_TRUE(l.host.wait_event("kolm:session-created"));
  l.node.sessions().set_create_reply(SimCreateReply{});
  auto next = l.host.call("new_session", json::object{{"workingDir", "/b"}, {"mode", "pty"}});
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_NE(next.value.as_string(), late.id.to_string());
}

// ---------------------------------------------------------------------------------------
// Kill

TEST(SessionCommandsHeadless, KillRetriesWhileTheOwnerIsNotKnownYet) {
  Linked l(Env{{"MARNOX_HEADLESS_KILL_WAIT_MS", "2000"}});  // the real 150 ms pause
  const std::string id = l.create();
  SimKillReply refuse;
  refuse.refusals = 9;
  l.node.sessions().set_kill_reply(refuse);
  auto r = l.host.call("kill_session", json::object{{"sessionId", id}}, "main", 20s);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "cannot kill session " + id + ": owner is not known yet");
  const auto kills = l.node.sessions().arrivals("kill_session");
  ASSERT_EQ(kills.size(), 9u);
  for (std::size_t i = 1; i < kills.size(); ++i) EXPECT_GE(kills[i].at - kills[i - 1].at, 150ms) << i;
  for (auto& t : l.frames_of_type("kill_session"))
    EXPECT_EQ(t, std::string(R"({"type":"kill_session","session_id":")") + id + "\"}");

  refuse.refusals = 3;
  l.node.sessions().set_kill_reply(refuse);
  r = l.host.call("kill_session", json::object{{"sessionId", id}}, "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(l.node.sessions().arrivals("kill_session").size(), 13u);
  EXPECT_TRUE(l.host.wait_event("kolm:session-killed"));
  // A session the node does not know counts as killed.
  r = l.host.call("kill_session", json::object{{"sessionId", kOther}});
  ASSERT_TRUE(r.ok) << r.error;
}

TEST(SessionCommandsHeadless, KillErrorsNameTheirSessionAndTheWaitEnds) {
  Linked l;
  const std::string id = l.create();
  SimKillReply silent;
  silent.silent = true;
  l.node.sessions().set_kill_reply(silent);
  const long waiting = l.host.send("kill_session", json::object{{"sessionId", id}});
  ASSERT_TRUE(l.node.wait_for_type("kill_session"));
  // An error about another session leaves this kill waiting, to its time-out.
  l.node.push_text(std::string(R"({"type":"error","message":"Session )") + kOther + R"(: not yours"})");
  auto r = l.host.wait_answer(waiting);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "timed out waiting for session kill");
  // One naming this session fails it with the text unchanged.
  const long named = l.host.send("kill_session", json::object{{"sessionId", id}});
  ASSERT_TRUE(l.node.wait_for_type("kill_session", 2));
  const std::string text = "refused for session " + id + ".";
  l.node.push_text(R"({"type":"error","message":")" + text + "\"}");
  r = l.host.wait_answer(named);
  EXPECT_EQ(r.error, text);
}

// ---------------------------------------------------------------------------------------
// Attach, output, history, resize

TEST(SessionCommandsHeadless, AttachOutputHistoryAndResize) {
  Linked l;
  const std::string id = l.create();
  auto parsed = protocol::Uuid::parse(id);
  ASSERT_TRUE(parsed) << "no session id: `" << id << "`";
  const auto uuid = *parsed;
  ASSERT_TRUE(l.host.call("attach_session", json::object{{"sessionId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:attached"));
  EXPECT_TRUE(l.node.sessions().attached(uuid));
  ASSERT_TRUE(l.host.call("detach_session", json::object{{"sessionId", id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:detached"));
  EXPECT_FALSE(l.node.sessions().attached(uuid));

  ASSERT_TRUE(l.host.call("subscribe_output", json::object{{"sessionId", id}}).ok);
  ASSERT_TRUE(l.node.wait_for_type("subscribe_output"));
  for (int i = 0; i < 50 && !l.node.sessions().subscribed(uuid); ++i) std::this_thread::sleep_for(10ms);
  l.node.push_output(uuid, "h\xc3\xa9llo\r\n");
  l.node.push_output(uuid, "bad \xff byte");  // not UTF-8: dropped whole
  l.node.push_output(uuid, "after");
  ASSERT_TRUE(l.host.wait_event("kolm:output", 2));
  std::vector<std::string> data;
  for (auto& e : l.host.events())
    if (e.name == "kolm:output") {
      EXPECT_EQ(e.payload.at("session_id").as_string(), id);
      data.emplace_back(e.payload.at("data").as_string());
    }
  EXPECT_EQ(data, (std::vector<std::string>{"h\xc3\xa9llo\r\n", "after"}));

  l.node.sessions().set_history(uuid, {"one", "two", "three"}, 7);
  ASSERT_TRUE(l.host.call("get_session_history", json::object{{"sessionId", id}, {"requestId", kOther}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:session-history"));
  ASSERT_TRUE(l.host.call("get_session_history_page",
                          json::object{{"sessionId", id}, {"generation", 7}, {"beforeRow", 2}, {"maxRows", 1}})
                  .ok);
  ASSERT_TRUE(l.host.wait_event("kolm:session-history-page"));
  for (auto& e : l.host.events()) {
    if (e.name == "kolm:session-history") {
      EXPECT_EQ(e.payload.at("request_id").as_string(), kOther);
    }
    if (e.name == "kolm:session-history-page") {
      EXPECT_EQ(e.payload.at("stale"), json::value(false));
    }
  }

  ASSERT_TRUE(l.host.call("resize_pty", json::object{{"sessionId", id}, {"requestId", kOther}, {"rows", 30}, {"cols", 90}})
                  .ok);
  ASSERT_TRUE(l.host.wait_event("kolm:pty-resize-result"));
  for (auto& e : l.host.events())
    if (e.name == "kolm:pty-resize-result") {
      EXPECT_EQ(e.payload.at("request_id").as_string(), kOther);
      EXPECT_EQ(e.payload.at("status").as_string(), "applied");
    }
}

// An agent that needs a login, and what the node says of its sessions unasked, reach the
// user interface as events with the node's values.
TEST(SessionCommandsHeadless, LoginPromptsAndUnaskedPushes) {
  Linked l;
  l.node.sessions().set_login_required({protocol::AgentProvider::Codex});
  const std::string id = l.create(json::object{{"mode", "sdk"}, {"provider", "codex"}});
  ASSERT_TRUE(l.host.wait_event("kolm:agent-login-prompt"));
  ASSERT_TRUE(l.host.wait_event("kolm:agent-auth-required"));
  auto parsed = protocol::Uuid::parse(id);
  ASSERT_TRUE(parsed) << "no session id: `" << id << "`";
  const auto uuid = *parsed;
  l.node.push(l.node.sessions().login_completed(uuid, true, 0));
  l.node.push(l.node.sessions().completed(uuid, -1));
  l.node.push(l.node.sessions().lost(uuid, std::nullopt));
  l.node.push(l.node.sessions().agent_idle(uuid, "waiting"));
  ASSERT_TRUE(l.host.wait_event("kolm:agent-idle"));
  std::map<std::string, json::value> seen;
  for (auto& e : l.host.events()) seen[e.name] = e.payload;
  const auto& prompt = seen.at("kolm:agent-login-prompt").as_object();
  EXPECT_EQ(prompt.at("session_id").as_string(), id);
  EXPECT_EQ(prompt.at("provider").as_string(), "codex");
  EXPECT_EQ(prompt.at("user_code").as_string(), "ABCD-1234");
  EXPECT_EQ(prompt.at("needs_code"), json::value(true));
  EXPECT_EQ(seen.at("kolm:agent-auth-required").at("provider").as_string(), "codex");
  EXPECT_EQ(seen.at("kolm:agent-login-completed").at("success"), json::value(true));
  EXPECT_EQ(seen.at("kolm:session-completed").at("exit_code"), json::value(-1));
  EXPECT_TRUE(seen.at("kolm:session-lost").at("node_id").is_null());
  EXPECT_EQ(seen.at("kolm:agent-idle").at("detail").as_string(), "waiting");
}

// Terminal input takes the priority lane: it overtakes the normal sends queued before it.
TEST(SessionCommandsHeadless, TerminalInputOvertakesQueuedBulk) {
  Linked l;
  const std::string id = l.create();
  l.node.set_stalled(true);
  std::vector<long> bulk;
  const std::string nine_mib = marnox::protocol::base64_field::encode(std::vector<std::uint8_t>(9 * 1024 * 1024, 'x'));
  for (int i = 0; i < 3; ++i)
    bulk.push_back(l.host.send("save_session_file",
                               json::object{{"sessionId", id}, {"filename", "f" + std::to_string(i)}, {"dataBase64", nine_mib}}));
  // The lines are bulk too: when they are read before the files and go out first, the
  // node's socket takes a few of them and the rest still wait when the keystroke comes.
  const std::string mib(1 << 20, 'x');
  for (int i = 0; i < 20; ++i)
    bulk.push_back(l.host.send("send_input", json::object{{"sessionId", id}, {"input", "line " + std::to_string(i) + mib}}));
  std::this_thread::sleep_for(300ms);
  auto typed = l.host.call("send_pty_input", json::object{{"sessionId", id}, {"data", json::array{7}}});
  ASSERT_TRUE(typed.ok) << typed.error;
  l.node.set_stalled(false);
  ASSERT_TRUE(l.node.wait_for_type("send_input", 20, 30s));
  ASSERT_TRUE(l.node.wait_for_type("send_pty_input"));
  auto types = l.node.received_types();
  const auto pty = std::find(types.begin(), types.end(), "send_pty_input") - types.begin();
  const auto last_input = std::find(types.rbegin(), types.rend(), "send_input").base() - types.begin() - 1;
  EXPECT_LT(pty, last_input);
  for (long b : bulk) (void)l.host.wait_answer(b, 30s);
}

// Keystrokes typed back to back reach the node whole and in the order typed, each answered:
// while the node floods the link with the session's output, and while the link's writer is
// held up in a bulk write the node does not read, so the priority lane fills and the later
// keystrokes wait for room behind the earlier ones.
TEST(SessionCommandsHeadless, KeystrokesTypedBackToBackArriveWholeAndInOrder) {
  Linked l;
  const std::string id = l.create();
  const auto uuid = protocol::Uuid::parse(id);
  ASSERT_TRUE(uuid);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    // A few MB/s: the host keeps every event it reads for the test.
    std::uint64_t seq = 1;
    const std::string text(4000, 'x');
    while (flooding) {
      if (l.node.queued_outbound() < 4)
        (void)l.node.push_binary(marnox::testsupport::SimSessions::output_frame(*uuid, seq++, text));
      std::this_thread::sleep_for(1ms);
    }
  });
  // More than the priority lane holds (64).
  constexpr int kKeys = 150;
  struct Phase {
    const char* name;
    bool writer_held;
  };
  std::vector<std::string> typed;
  for (const Phase phase : {Phase{"under a flood", false}, Phase{"behind a held writer", true}}) {
    SCOPED_TRACE(phase.name);
    std::vector<long> bulk;
    if (phase.writer_held) {
      l.node.set_stalled(true);
      const std::string nine_mib =
          marnox::protocol::base64_field::encode(std::vector<std::uint8_t>(9 * 1024 * 1024, 'x'));
      for (int i = 0; i < 3; ++i)
        bulk.push_back(l.host.send("save_session_file", json::object{{"sessionId", id},
                                                                     {"filename", "f" + std::to_string(i)},
                                                                     {"dataBase64", nine_mib}}));
      std::this_thread::sleep_for(300ms);
    }
    std::vector<long> keys;
    for (int i = 0; i < kKeys; ++i) {
      const json::array data{i % 256, static_cast<int>(typed.size() / kKeys)};
      keys.push_back(l.host.send("send_pty_input", json::object{{"sessionId", id}, {"data", data}}));
      typed.push_back(json::serialize(data));
    }
    if (phase.writer_held) {
      std::this_thread::sleep_for(300ms);
      l.node.set_stalled(false);
    }
    for (long k : keys) {
      auto a = l.host.wait_answer(k, 30s);
      EXPECT_TRUE(a.ok) << a.error;
    }
    for (long b : bulk) (void)l.host.wait_answer(b, 30s);
  }
  flooding = false;
  flood.join();
  ASSERT_TRUE(l.node.wait_for_type("send_pty_input", typed.size(), 30s));
  std::vector<std::string> arrived;
  for (const auto& f : l.frames_of_type("send_pty_input")) {
    const auto frame = json::parse(f).as_object();
    EXPECT_EQ(frame.at("session_id").as_string(), id);
    arrived.push_back(json::serialize(frame.at("data")));
  }
  EXPECT_EQ(arrived, typed);
}

// ---------------------------------------------------------------------------------------
// File attachments

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/marnox-attach-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path file(const std::string& name, std::size_t size, char fill = 'a') {
    std::ofstream(path / name, std::ios::binary) << std::string(size, fill);
    return path / name;
  }
};

TEST(SessionCommandsHeadless, AttachmentsUpToTheCapAndTheirAnswers) {
  Linked l(Env{{"MARNOX_HEADLESS_ATTACHMENT_WAIT_MS", "20000"}});
  const std::string id = l.create();
  TempDir dir;
  struct SizeCase {
    std::size_t size;
    bool fits;
  };
  for (const SizeCase c : {SizeCase{kCap, true}, SizeCase{kCap + 1, false}, SizeCase{0, true}}) {
    SCOPED_TRACE(c.size);
    const std::size_t sent_before = l.frames_of_type("save_session_file").size();
    auto by_bytes = l.host.call("save_session_file",
                                json::object{{"sessionId", id},
                                             {"filename", "pasted.bin"},
                                             {"dataBase64", protocol::base64_field::encode(std::vector<std::uint8_t>(c.size, 7))}},
                                "main", 30s);
    auto by_path = l.host.call("save_session_host_file",
                               json::object{{"sessionId", id}, {"hostPath", dir.file("host.bin", c.size).string()}}, "main",
                               30s);
    if (c.fits) {
      ASSERT_TRUE(by_bytes.ok) << by_bytes.error;
      EXPECT_EQ(by_bytes.value.as_string(), "/tmp/sim-attachments/pasted.bin");
      ASSERT_TRUE(by_path.ok) << by_path.error;
      EXPECT_EQ(by_path.value.as_string(), "/tmp/sim-attachments/host.bin");
      EXPECT_EQ(l.frames_of_type("save_session_file").size(), sent_before + 2);
    } else {
      EXPECT_EQ(by_bytes.error, "attachment exceeds 10 MB limit");
      EXPECT_EQ(by_path.error, "attachment exceeds 10 MB limit");
      EXPECT_EQ(l.frames_of_type("save_session_file").size(), sent_before);
    }
  }
  // The frame: the session, a fresh lower-case v4 request id, the name, the bytes.
  const auto frame = json::parse(l.frames_of_type("save_session_file").back()).as_object();
  std::vector<std::string> keys;
  for (auto& kv : frame) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "session_id", "request_id", "filename", "data"}));
  const std::string rid(frame.at("request_id").as_string());
  EXPECT_EQ(rid.size(), 36u);
  EXPECT_EQ(rid[14], '4');
  EXPECT_EQ(rid, protocol::Uuid::parse(rid).value().to_string());

  // A link sends the target's bytes under the link's own name.
  fs::create_symlink(dir.file("target.txt", 3, 'z'), dir.path / "link.txt");
  auto linked = l.host.call("save_session_host_file", json::object{{"sessionId", id}, {"hostPath", (dir.path / "link.txt").string()}});
  ASSERT_TRUE(linked.ok) << linked.error;
  const auto last = json::parse(l.frames_of_type("save_session_file").back()).as_object();
  EXPECT_EQ(last.at("filename").as_string(), "link.txt");
  EXPECT_EQ(last.at("data").as_string(), "enp6");
  // A pipe is refused before anything is read from it.
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  auto piped = l.host.call("save_session_host_file", json::object{{"sessionId", id}, {"hostPath", (dir.path / "pipe").string()}});
  EXPECT_EQ(piped.error, "not a file: " + (dir.path / "pipe").string());

  l.node.sessions().set_file_error("disk full on /tmp");
  auto refused = l.host.call("save_session_file", json::object{{"sessionId", id}, {"filename", "a"}, {"dataBase64", ""}});
  EXPECT_EQ(refused.error, "disk full on /tmp");
}

TEST(SessionCommandsHeadless, AttachmentContentsNeverReachTheLog) {
  Linked l(Env{{"SPDLOG_LEVEL", "trace"}, {"MARNOX_HEADLESS_ATTACHMENT_WAIT_MS", "400"}});
  const std::string id = l.create();
  TempDir dir;
  const std::string marker = "MARKER-CONTENT-7d1f";
  std::ofstream(dir.path / "secret.txt") << marker;
  ASSERT_TRUE(l.host.call("save_session_host_file", json::object{{"sessionId", id}, {"hostPath", (dir.path / "secret.txt").string()}}).ok);
  const std::string encoded = protocol::base64_field::encode(std::vector<std::uint8_t>(marker.begin(), marker.end()));
  ASSERT_TRUE(l.host.call("save_session_file", json::object{{"sessionId", id}, {"filename", "p"}, {"dataBase64", encoded}}).ok);
  // The log reaches its file at the next warning.
  l.node.push_text(R"({"type":"error","message":"flush-mark"})");
  ASSERT_TRUE(l.host.wait_event("kolm:error"));
  std::string logs;
  for (int i = 0; i < 100 && logs.find("flush-mark") == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    auto read = l.host.call("read_app_log", json::object{{"limit", 100000}});
    ASSERT_TRUE(read.ok) << read.error;
    logs.clear();
    for (auto& line : read.value.as_array()) logs += std::string(line.as_string()) + "\n";
  }
  EXPECT_NE(logs.find("new_session"), std::string::npos) << logs;
  EXPECT_EQ(logs.find(marker), std::string::npos);
  EXPECT_EQ(logs.find(encoded), std::string::npos);
}

TEST(SessionCommandsHeadless, AnAttachmentWaitEnds) {
  Linked l;
  const std::string id = l.create();
  // The node keeps quiet: a stalled node neither reads nor answers.
  l.node.set_stalled(true);
  auto r = l.host.call("save_session_file", json::object{{"sessionId", id}, {"filename", "a"}, {"dataBase64", ""}});
  EXPECT_EQ(r.error, "timed out waiting for attachment to save");
  l.node.set_stalled(false);
}

// ---------------------------------------------------------------------------------------
// The side channel

TEST(SessionCommandsHeadless, SideChannelAsksTheActiveNode) {
  Linked l;
  l.node.sessions().set_processes({{7, "/w", "claude --resume"}, {9, std::nullopt, std::nullopt}});
  const int before = l.node.authenticated();
  auto r = l.host.call("find_claude_processes");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value),
            R"([{"pid":7,"working_dir":"/w","cmdline":"claude --resume"},{"pid":9,"working_dir":null,"cmdline":null}])");
  EXPECT_EQ(l.node.authenticated(), before + 1);  // a connection of its own
  l.node.sessions().set_processes({});
  r = l.host.call("find_claude_processes");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value), "[]");

  l.node.sessions().set_listing(std::nullopt, {"a", "b"});
  r = l.host.call("list_directory", json::object{{"path", "/home"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value), R"({"path":"/home","parent":null,"entries":["a","b"]})");
  // The active link never saw the side channel's traffic and still works.
  EXPECT_EQ(l.host.count_events("kolm:disconnected"), 0u);
  ASSERT_TRUE(l.host.call("list_sessions").ok);
}

struct SideCase {
  SimSideReply reply;
  const char* listing_error;    // null: the listing arrives
  const char* processes_error;  // null: the list arrives
};

TEST(SessionCommandsHeadless, SideChannelAnswersAndFailures) {
  const SideCase cases[] = {
      {SimSideReply{SimSideReply::Mode::Answer, "", true}, nullptr, nullptr},
      {SimSideReply{SimSideReply::Mode::Error, "permission denied"}, "permission denied", "permission denied"},
      {SimSideReply{SimSideReply::Mode::Close}, "connection closed before listing arrived",
       "connection closed before response arrived"},
      // Only the answer's type is named: it carries a login code.
      {SimSideReply{SimSideReply::Mode::Unexpected}, "unexpected response: agent_login_prompt",
       "unexpected response: agent_login_prompt"},
      // A tag no client knows is named as the catch-all, never by the node's own text.
      {SimSideReply{SimSideReply::Mode::UnknownTag}, "unexpected response: unknown", "unexpected response: unknown"},
      {SimSideReply{SimSideReply::Mode::Silence}, "timed out waiting for the listing",
       "timed out waiting for the response"},
      // The link ends, or the wait does, while the answer is half read.
      {SimSideReply{SimSideReply::Mode::CutMidFrame}, "connection closed before listing arrived",
       "connection closed before response arrived"},
      {SimSideReply{SimSideReply::Mode::StallMidFrame}, "timed out waiting for the listing",
       "timed out waiting for the response"},
  };
  Linked l;
  SimNode other;  // another node of the cluster, on its own port
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reply.mode));
    other.sessions().set_side_reply(c.reply);
    l.node.sessions().set_side_reply(c.reply);
    auto listing = l.host.call("list_directory", json::object{{"path", "/srv"}, {"nodeAddress", other.plain_address()}});
    auto processes = l.host.call("find_claude_processes");
    if (c.listing_error) {
      EXPECT_EQ(listing.error, c.listing_error);
    } else {
      ASSERT_TRUE(listing.ok) << listing.error;
      EXPECT_EQ(listing.value.at("path").as_string(), "/srv");
    }
    if (c.processes_error) {
      EXPECT_EQ(processes.error, c.processes_error);
    } else {
      ASSERT_TRUE(processes.ok) << processes.error;
    }
  }
  EXPECT_EQ(other.received_types().front(), "auth");
  auto empty = l.host.call("list_directory", json::object{{"path", "/"}, {"nodeAddress", ""}});
  EXPECT_EQ(empty.error, "invalid address: ");
}

// The node cuts the link while its answer is half read, over and over, several requests at
// once: whichever half of the link meets the cut first (the read of the answer or the end
// of the request's write), the command gives the connection's own text, never the
// transport's.
TEST(SessionCommandsHeadless, SideChannelCutMidAnswerAlwaysReadsAsAClosedConnection) {
  // A wait long enough that only the cut can end these requests, also on a loaded machine.
  Linked l(Env{{"MARNOX_HEADLESS_SIDE_CHANNEL_WAIT_MS", "10000"}});
  SimNode other;
  other.sessions().set_side_reply(SimSideReply{SimSideReply::Mode::CutMidFrame});
  l.node.sessions().set_side_reply(SimSideReply{SimSideReply::Mode::CutMidFrame});
  constexpr int kRounds = 25;
  constexpr int kAtOnce = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<long> listings, processes;
    for (int i = 0; i < kAtOnce; ++i) {
      listings.push_back(l.host.send("list_directory", json::object{{"path", "/srv"}, {"nodeAddress", other.plain_address()}}));
      processes.push_back(l.host.send("find_claude_processes"));
    }
    for (long id : listings) ASSERT_EQ(l.host.wait_answer(id).error, "connection closed before listing arrived") << round;
    for (long id : processes) ASSERT_EQ(l.host.wait_answer(id).error, "connection closed before response arrived") << round;
  }
}

TEST(SessionCommandsHeadless, SideChannelThroughATunnel) {
  SimNodeOptions tunnel;
  tunnel.tunnel = true;
  SimNode other(tunnel);
  other.sessions().set_listing(std::string("/"), {"etc"});
  SimNode node;
  HeadlessHost host(with_env(short_waits()));
  // The active profile knows the other node's endpoint and its relay.
  json::object entry{{"node_id", ""},          {"display_name", nullptr}, {"address", node.plain_address()},
                     {"addresses", json::array{}}, {"pilk_endpoint_id", other.identity()},
                     {"pilk_relay_url", other.relay_url()}};
  json::object profile{{"name", "home"},       {"nodes", json::array{entry}}, {"token", "node-token"},
                       {"is_default", false}, {"use_tls", false},            {"updated_at", 0}};
  ASSERT_TRUE(host.call("save_profile", json::object{{"profile", profile}}).ok);
  ASSERT_TRUE(host.call("connect", connect_args(node.plain_address(), "home")).ok);
  auto r = host.call("list_directory", json::object{{"path", "/"}, {"nodeAddress", "pilk:" + other.identity()}}, "main", 20s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value), R"({"path":"/","parent":"/","entries":["etc"]})");
  EXPECT_EQ(other.tunnel_connections(), 1);
  auto bad = host.call("list_directory", json::object{{"path", "/"}, {"nodeAddress", "tunnel:zz"}});
  EXPECT_EQ(bad.error.rfind("invalid tunnel endpoint id: ", 0), 0u) << bad.error;
}

// ---------------------------------------------------------------------------------------
// The waits at their real length.

TEST(SessionCommandsRealTime, CreationWaitsThirtySeconds) {
  Linked l(Env{});
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Silence});
  const auto t0 = std::chrono::steady_clock::now();
  auto r = l.host.call("new_session", json::object{{"workingDir", "/a"}, {"mode", "pty"}}, "main", 40s);
  EXPECT_EQ(r.error, "timed out waiting for session creation");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30s);
}

TEST(SessionCommandsRealTime, KillWaitsFifteenSeconds) {
  Linked l(Env{});
  const std::string id = l.create();
  SimKillReply silent;
  silent.silent = true;
  l.node.sessions().set_kill_reply(silent);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = l.host.call("kill_session", json::object{{"sessionId", id}}, "main", 25s);
  EXPECT_EQ(r.error, "timed out waiting for session kill");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 15s);
}

TEST(SessionCommandsRealTime, AttachmentWaitsSixtySeconds) {
  Linked l(Env{});
  const std::string id = l.create();
  l.node.set_stalled(true);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = l.host.call("save_session_file", json::object{{"sessionId", id}, {"filename", "a"}, {"dataBase64", ""}},
                       "main", 70s);
  EXPECT_EQ(r.error, "timed out waiting for attachment to save");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 60s);
  l.node.set_stalled(false);
}

TEST(SessionCommandsRealTime, SideChannelWaitsThirtySeconds) {
  Linked l(Env{});
  l.node.sessions().set_side_reply(SimSideReply{SimSideReply::Mode::Silence});
  const auto t0 = std::chrono::steady_clock::now();
  auto r = l.host.call("find_claude_processes", json::object{}, "main", 40s);
  EXPECT_EQ(r.error, "timed out waiting for the response");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30s);
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kSessionsSpecialRoutes{
    // State, reply slots, log records.
    {marnox::tables::Kind::Custom,
     {"session_created", "session_list", "session_updated", "session_killed", "session_unknown", "session_claimed",
      "session_file_saved", "session_file_error"}},
    {"attached", marnox::tables::Kind::Custom, "kolm:attached"},
    {"detached", marnox::tables::Kind::Custom, "kolm:detached"},
    {"session_lost", marnox::tables::Kind::Custom, "kolm:session-lost"},
    {"session_tags_updated", marnox::tables::Kind::Custom, "kolm:session-tags-updated"},
    {"agent_idle", marnox::tables::Kind::Custom, "kolm:agent-idle"},
    {"agent_event", marnox::tables::Kind::Unrouted},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"output", "node_command_started", "node_command_error", "session_export"}},
    // No event and no log line.
    {"process_list", marnox::tables::Kind::Silent},
};
}  // namespace
}  // namespace session_commands_headless_test
