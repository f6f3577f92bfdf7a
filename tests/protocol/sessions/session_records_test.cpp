// The small records and enumerations inside session messages: modes, providers, terminal
// kinds, resize outcomes, owners and claim holders, development servers, OS users and
// processes. Each is read as a node sends it and written back as the user interface sees it.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::protocol {
namespace {

using record_cases::expect_refuses;
using record_cases::expect_writes;

template <class T>
struct ReadCase {
  const char* json;
  T want;
};

// The record's type erased: one loop for all the file's records.
struct ErasedRead {
  const char* json;
  const void* want;
};

void expect_reads(const erased_record::Type& type, bool (*same)(const void*, const void*),
                  const std::vector<ErasedRead>& cases) {
  for (const auto& c : cases) {
    const erased_record::Held r(type);
    const auto error = r.read(c.json);
    ASSERT_FALSE(error.has_value()) << c.json << " -> " << error->what();
    EXPECT_TRUE(same(r.get(), c.want)) << c.json << " read as " << r.debug();
  }
}
template <class T>
void expect_reads(const std::vector<ReadCase<T>>& cases) {
  std::vector<ErasedRead> erased;
  for (const auto& c : cases) erased.push_back({c.json, &c.want});
  expect_reads(erased_record::type_of<T>, &erased_record::same_records<T>, erased);
}

// ---- unit enumerations --------------------------------------------------------------------

TEST(SessionEnums, SessionMode) {
  expect_reads<SessionMode>({{R"("pty")", SessionMode::Pty},
                             {R"("sdk")", SessionMode::Sdk},
                             {R"("adopted")", SessionMode::Adopted},
                             {R"({"pty":null})", SessionMode::Pty},
                             {R"({"adopted":{}})", SessionMode::Adopted}});
  expect_refuses<SessionMode>({
      {R"("PTY")", "unknown variant `PTY`, expected one of `pty`, `sdk`, `adopted`"},
      {R"("claude_code")", "unknown variant `claude_code`, expected one of `pty`, `sdk`, `adopted`"},
      {R"(" pty")", "unknown variant ` pty`, expected one of `pty`, `sdk`, `adopted`"},
      {R"("")", "unknown variant ``, expected one of `pty`, `sdk`, `adopted`"},
      {R"({"pty":null,"sdk":null})", "invalid value: "},
      {R"({})", "invalid value: "},
      {R"({"pty":3})", "invalid type: "},
      {"null", "invalid type: null, expected string or map"},
      {"0", "invalid type: "},
  });
  EXPECT_EQ(to_json(SessionMode::Adopted), R"("adopted")");
  EXPECT_EQ(debug_text(SessionMode::Sdk), "Sdk");
}

TEST(SessionEnums, AgentProvider) {
  expect_reads<AgentProvider>({{R"("claude")", AgentProvider::Claude},
                               {R"("codex")", AgentProvider::Codex},
                               {R"("opencode")", AgentProvider::OpenCode},
                               {R"("openrouter")", AgentProvider::OpenRouter},
                               {R"({"codex":null})", AgentProvider::Codex}});
  const char* expected = ", expected one of `claude`, `codex`, `opencode`, `openrouter`";
  for (const char* name : {"OpenCode", "Claude", "claude ", "claude_code", "open_router", ""}) {
    auto r = from_json<AgentProvider>(std::string("\"") + name + "\"");
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().text, std::string("unknown variant `") + name + "`" + expected);
  }
  EXPECT_EQ(to_json(AgentProvider::OpenRouter), R"("openrouter")");
  EXPECT_EQ(debug_text(AgentProvider::OpenCode), "OpenCode");
}

TEST(SessionEnums, PtyResizeStatusAndUrlKind) {
  expect_reads<PtyResizeStatus>({{R"("applied")", PtyResizeStatus::Applied},
                                 {R"("unchanged")", PtyResizeStatus::Unchanged},
                                 {R"("not_owner")", PtyResizeStatus::NotOwner},
                                 {R"("not_found")", PtyResizeStatus::NotFound},
                                 {R"("failed")", PtyResizeStatus::Failed},
                                 {R"({"not_found":{}})", PtyResizeStatus::NotFound}});
  expect_refuses<PtyResizeStatus>({
      {R"("NotOwner")",
       "unknown variant `NotOwner`, expected one of `applied`, `unchanged`, `not_owner`, `not_found`, `failed`"},
      {R"("ok")", "unknown variant `ok`, expected one of `applied`, `unchanged`, `not_owner`, `not_found`, `failed`"},
  });
  EXPECT_EQ(to_json(PtyResizeStatus::NotOwner), R"("not_owner")");
  expect_reads<DevServerUrlKind>({{R"("localhost")", DevServerUrlKind::Localhost},
                                  {R"("lan")", DevServerUrlKind::Lan},
                                  {R"("tailnet")", DevServerUrlKind::Tailnet}});
  expect_refuses<DevServerUrlKind>(
      {{R"("Localhost")", "unknown variant `Localhost`, expected one of `localhost`, `lan`, `tailnet`"}});
}

// ---- TerminalKind ----------------------------------------------------------------------------

TEST(TerminalKindRecord, ReadForms) {
  const TerminalKind claude{TerminalKindClaude{}};
  expect_reads<TerminalKind>({
      {R"({"type":"claude"})", claude},
      {R"({"type":"claude","command":"x","args":5})", claude},
      {R"({"type":0})", claude},
      {R"(["claude"])", claude},
      {R"({"type":"shell","command":"bash"})", TerminalKindShell{"bash", std::nullopt}},
      {R"({"command":"bash","type":"shell","args":null})", TerminalKindShell{"bash", std::nullopt}},
      {R"({"type":"shell","command":"bash","args":["-l","-c"],"env":{}})",
       TerminalKindShell{"bash", std::vector<std::string>{"-l", "-c"}}},
      {R"({"type":1,"command":"zsh"})", TerminalKindShell{"zsh", std::nullopt}},
      {R"(["shell","fish"])", TerminalKindShell{"fish", std::nullopt}},
      {R"(["shell","fish",["-i"]])", TerminalKindShell{"fish", std::vector<std::string>{"-i"}}},
  });
  expect_refuses<TerminalKind>({
      {R"("claude")", "invalid type: string \"claude\", expected internally tagged enum TerminalKind"},
      {R"({"command":"bash"})", "missing field `type`"},
      {R"({"type":"claude","type":"claude"})", "duplicate field `type`"},
      {R"({"type":"shell"})", "missing field `command`"},
      {R"({"type":"shell","command":"a","command":"b"})", "duplicate field `command`"},
      {R"({"type":"shell","command":null})", "invalid type: null, expected a string"},
      {R"({"type":"Shell","command":"a"})", "unknown variant `Shell`, expected `claude` or `shell`"},
      {R"({"type":2})", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"type":-1})", "invalid type: "},
      {R"({"type":null})", "invalid type: "},
      {R"([])", "missing field `type`"},
      {R"(["claude","extra"])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["shell"])", "invalid length 0, expected struct variant TerminalKind::Shell with 2 elements"},
      {R"(["shell","a",null,1])", "invalid length 3, expected 2 elements in sequence"},
  });
  expect_writes<TerminalKind>({
      {R"({"type":"claude","command":"x"})", R"({"type":"claude"})"},
      {R"({"type":"shell","command":"bash"})", R"({"type":"shell","command":"bash","args":null})"},
      {R"(["shell","bash",["-l"]])", R"({"type":"shell","command":"bash","args":["-l"]})"},
  });
  EXPECT_EQ(debug_text(TerminalKind{TerminalKindShell{"sh", std::vector<std::string>{"-c"}}}),
            "Shell { command: \"sh\", args: Some([\"-c\"]) }");
  EXPECT_EQ(debug_text(claude), "Claude");
}

// ---- ClientIdentity ----------------------------------------------------------------------------

TEST(ClientIdentityRecord, ReadAndWrite) {
  using I = ClientIdentity;
  expect_reads<I>({
      {"{}", I{}},
      {R"({"device":null,"account":null,"user":null})", I{}},
      {R"({"device":"laptop","teamShared":true})", I{"laptop", std::nullopt, std::nullopt, false}},
      {R"({"user":"","team_shared":true})", I{std::nullopt, std::nullopt, "", true}},
      {R"(["d",null,"u"])", I{"d", std::nullopt, "u", false}},
      {R"([])", I{}},
      {R"(["d","a","u",true])", I{"d", "a", "u", true}},
  });
  expect_refuses<I>({
      {R"({"team_shared":null})", "invalid type: null, expected a boolean"},
      {R"({"team_shared":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"device":"a","device":"a"})", "duplicate field `device`"},
      {R"({"user":7})", "invalid type: integer `7`, expected a string"},
      {R"(["d","a","u",true,5])", "invalid length 5, expected 4 elements in sequence"},
      {R"("me")", "invalid type: string \"me\", expected struct ClientIdentity"},
  });
  expect_writes<I>({
      {"{}", R"({"team_shared":false})"},
      {R"({"user":"u","device":"d"})", R"({"device":"d","user":"u","team_shared":false})"},
      {R"({"team_shared":true,"account":"","device":"","user":""})",
       R"({"device":"","account":"","user":"","team_shared":true})"},
  });
}

// ---- DevServerInfo -------------------------------------------------------------------------------

TEST(DevServerInfoRecord, ReadAndWrite) {
  expect_reads<DevServerInfo>({
      {R"({"port":0,"bound_host":"127.0.0.1","urls":[]})", DevServerInfo{0, "127.0.0.1", {}}},
      {R"({"port":65535,"bound_host":"h","urls":[{"kind":"lan","url":"http://h:1","note":1}],"x":null})",
       DevServerInfo{65535, "h", {{DevServerUrlKind::Lan, "http://h:1"}}}},
      {R"([3000,"h",[["tailnet","u"]]])", DevServerInfo{3000, "h", {{DevServerUrlKind::Tailnet, "u"}}}},
  });
  expect_refuses<DevServerInfo>({
      {R"({"port":70000,"bound_host":"h","urls":[]})", "invalid value: integer `70000`, expected u16"},
      {R"({"port":-1,"bound_host":"h","urls":[]})", "invalid value: integer `-1`, expected u16"},
      {R"({"port":1.5,"bound_host":"h","urls":[]})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"port":1,"bound_host":"h"})", "missing field `urls`"},
      {R"({"port":1,"urls":[]})", "missing field `bound_host`"},
      {R"({"port":1,"bound_host":"h","urls":[{"kind":"wan","url":"u"}]})",
       "unknown variant `wan`, expected one of `localhost`, `lan`, `tailnet`"},
      {R"({"port":1,"bound_host":"h","urls":[{"kind":"lan"}]})", "missing field `url`"},
      {R"({"port":1,"port":1,"bound_host":"h","urls":[]})", "duplicate field `port`"},
      {R"([1,"h"])", "invalid length 2, expected struct DevServerInfo with 3 elements"},
      {R"([1,"h",[],4])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"port":1,"bound_host":"h","urls":[["lan"]]})",
       "invalid length 1, expected struct DevServerUrl with 2 elements"},
  });
  expect_writes<DevServerInfo>({
      {R"({"urls":[],"bound_host":"h","port":8})", R"({"port":8,"bound_host":"h","urls":[]})"},
      {R"({"port":8,"bound_host":"h","urls":[{"url":"u","kind":"localhost"}]})",
       R"({"port":8,"bound_host":"h","urls":[{"kind":"localhost","url":"u"}]})"},
  });
}

// ---- OsUserInfo and ProcessInfo ------------------------------------------------------------------

TEST(OsUserInfoRecord, ReadAndWrite) {
  expect_reads<OsUserInfo>({
      {R"({"username":"root"})", OsUserInfo{"root", std::nullopt, false, std::nullopt}},
      {R"({"username":"a","uid":4294967295,"is_system":true,"home_dir":"/h","shell":"/bin/sh"})",
       OsUserInfo{"a", 4294967295u, true, "/h"}},
      {R"({"username":"a","uid":null,"home_dir":null})", OsUserInfo{"a", std::nullopt, false, std::nullopt}},
      {R"(["a"])", OsUserInfo{"a", std::nullopt, false, std::nullopt}},
      {R"(["a",0,true])", OsUserInfo{"a", 0u, true, std::nullopt}},
  });
  expect_refuses<OsUserInfo>({
      {R"({"uid":1})", "missing field `username`"},
      {R"({"username":"a","uid":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"username":"a","uid":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"username":"a","is_system":null})", "invalid type: null, expected a boolean"},
      {R"({"username":"a","is_system":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"username":"a","username":"b"})", "duplicate field `username`"},
      {R"([])", "invalid length 0, expected struct OsUserInfo with 4 elements"},
      {R"(["a",1,false,"/h",5])", "invalid length 5, expected 4 elements in sequence"},
  });
  expect_writes<OsUserInfo>({
      {R"({"username":"root","extra":1})", R"({"username":"root","uid":null,"is_system":false,"home_dir":null})"},
      {R"(["a",7,true,"/h"])", R"({"username":"a","uid":7,"is_system":true,"home_dir":"/h"})"},
  });
}

TEST(ProcessInfoRecord, ReadAndWrite) {
  expect_reads<ProcessInfo>({
      {R"({"pid":1})", ProcessInfo{1, std::nullopt, std::nullopt}},
      {R"({"pid":4294967295,"working_dir":"/w","cmdline":"claude --x","user":"u"})",
       ProcessInfo{4294967295u, "/w", "claude --x"}},
      {R"([9,null,"c"])", ProcessInfo{9, std::nullopt, "c"}},
  });
  expect_refuses<ProcessInfo>({
      {R"({"pid":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"cmdline":"c"})", "missing field `pid`"},
      {R"([])", "invalid length 0, expected struct ProcessInfo with 3 elements"},
      {R"([1,null,null,null])", "invalid length 4, expected 3 elements in sequence"},
  });
  expect_writes<ProcessInfo>({{R"({"pid":1})", R"({"pid":1,"working_dir":null,"cmdline":null})"}});
}

}  // namespace
}  // namespace marnox::protocol
