// The session record as nodes send it and as the client writes it back for the user
// interface: what the reader requires, what it fills in only when a member is missing, the
// array form's length rules, and the members the writer leaves out.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace session_info_test {
namespace {

constexpr const char* kId = marnox::testsupport::node_ids::kA;
constexpr const char* kOther = marnox::testsupport::node_ids::kB;

// The six required members and nothing else.
std::string minimal(const std::string& extra = "") {
  return std::string(R"({"id":")") + kId +
         R"(","mode":"pty","working_dir":"/w","created_at":"2026-01-02T03:04:05Z",)"
         R"("last_active":"2026-01-02T03:04:06.5Z","attached_clients":1)" +
         (extra.empty() ? "" : "," + extra) + "}";
}

// What the writer gives for the record of minimal(): fourteen members.
std::string minimal_written() {
  return std::string(R"({"id":")") + kId +
         R"(","name":null,"mode":"pty","working_dir":"/w","model":null,"created_at":"2026-01-02T03:04:05Z",)"
         R"("last_active":"2026-01-02T03:04:06.500Z","attached_clients":1,"kind":{"type":"claude"},)"
         R"("provider":"claude","hidden":false,"is_team_leader":false,"agent_working":false,"awaiting_input":false})";
}

// minimal() with members replaced or added (each key once, as a node writes it).
std::string with(const std::string& members) {
  auto v = boost::json::parse(minimal()).as_object();
  const boost::json::value extra = boost::json::parse("{" + members + "}");
  for (const auto& kv : extra.as_object()) v[kv.key()] = kv.value();
  return boost::json::serialize(v);
}

SessionInfo read_ok(const std::string& text) {
  auto r = from_json<SessionInfo>(text);
  EXPECT_TRUE(r.has_value()) << text << " -> " << (r.has_value() ? "" : r.error().what());
  return r.has_value() ? *r : SessionInfo{};
}

std::string read_error(const std::string& text) {
  auto r = from_json<SessionInfo>(text);
  EXPECT_FALSE(r.has_value()) << text;
  return r.has_value() ? std::string() : r.error().text;
}

TEST(SessionInfoRead, RequiredMembersAloneGiveTheDefaults) {
  const SessionInfo s = read_ok(minimal());
  EXPECT_EQ(s.id.to_string(), kId);
  EXPECT_EQ(s.mode, SessionMode::Pty);
  EXPECT_EQ(s.working_dir, "/w");
  EXPECT_EQ(s.attached_clients, 1u);
  EXPECT_FALSE(s.name || s.model || s.adopted_pid || s.project_id || s.team_id || s.owner || s.dev_server);
  EXPECT_TRUE(std::holds_alternative<TerminalKindClaude>(s.kind));
  EXPECT_EQ(s.provider, AgentProvider::Claude);
  EXPECT_FALSE(s.hidden || s.is_team_leader || s.agent_working || s.awaiting_input);
  EXPECT_TRUE(s.tags.empty());
  EXPECT_EQ(to_json(s), minimal_written());
}

TEST(SessionInfoRead, AcceptedValues) {
  struct Case {
    const char* extra;
    bool (*check)(const SessionInfo&);
  };
  const Case cases[] = {
      {R"("name":null)", [](const SessionInfo& s) { return !s.name; }},
      {R"("name":"")", [](const SessionInfo& s) { return s.name == ""; }},
      {R"("owner":null,"claim_holder":null,"dev_server":null)",
       [](const SessionInfo& s) { return !s.owner && !s.claim_holder && !s.dev_server; }},
      {R"("attached_clients":4294967295)", [](const SessionInfo& s) { return s.attached_clients == 4294967295u; }},
      {R"("pty_cols":0,"pty_rows":65535)", [](const SessionInfo& s) { return s.pty_cols == 0 && s.pty_rows == 65535; }},
      {R"("adopted_pid":0)", [](const SessionInfo& s) { return s.adopted_pid == 0u; }},
      {R"("mode":{"sdk":null})", [](const SessionInfo& s) { return s.mode == SessionMode::Sdk; }},
      {R"("provider":"opencode")", [](const SessionInfo& s) { return s.provider == AgentProvider::OpenCode; }},
      {R"("tags":[])", [](const SessionInfo& s) { return s.tags.empty(); }},
      {R"("kind":{"type":"claude","command":"ignored"})",
       [](const SessionInfo& s) { return std::holds_alternative<TerminalKindClaude>(s.kind); }},
      {R"("kind":{"type":"shell","command":"bash"})",
       [](const SessionInfo& s) { return s.kind == TerminalKind{TerminalKindShell{"bash", std::nullopt}}; }},
      {R"("workingDir":"/elsewhere","unknown":{"deep":[1,2]})",
       [](const SessionInfo& s) { return s.working_dir == "/w"; }},
      {R"("created_at":"2026-01-02T05:04:05+02:00")",
       [](const SessionInfo& s) { return to_json(s.created_at) == "\"2026-01-02T03:04:05Z\""; }},
      {R"("owner":{},"claim_holder":{"user":"u","team_shared":true})",
       [](const SessionInfo& s) {
         return s.owner == ClientIdentity{} && s.claim_holder == ClientIdentity{std::nullopt, std::nullopt, "u", true};
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(read_ok(with(c.extra)))) << c.extra;
}

// Texts with one member replaced or added, and the start of the reader's refusal.
TEST(SessionInfoRead, RefusedValues) {
  struct Case {
    std::string text;
    const char* error;
  };
  auto without = [](const char* key) {
    auto v = boost::json::parse(minimal()).as_object();
    v.erase(key);
    return boost::json::serialize(v);
  };
  const std::vector<Case> cases = {
      {without("attached_clients"), "missing field `attached_clients`"},
      {without("working_dir"), "missing field `working_dir`"},
      {R"({"working_dir":"/w","created_at":"2026-01-02T03:04:05Z","last_active":"2026-01-02T03:04:05Z","attached_clients":1})",
       "missing field `id`"},
      {minimal(R"("tags":["a"],"tags":["a"])"), "duplicate field `tags`"},
      {minimal(R"("id":"x")"), "duplicate field `id`"},
      {with(R"("attached_clients":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {with(R"("attached_clients":-1)"), "invalid value: integer `-1`, expected u32"},
      {minimal(R"("pty_cols":65536)"), "invalid value: integer `65536`, expected u16"},
      {minimal(R"("pty_cols":1.5)"), "invalid type: floating point `1.5`, expected u16"},
      {with(R"("mode":"PTY")"), "unknown variant `PTY`, expected one of `pty`, `sdk`, `adopted`"},
      {with(R"("mode":{"pty":null,"sdk":null})"), "invalid value: "},
      {with(R"("mode":{"pty":1})"), "invalid type: "},
      {minimal(R"("provider":"Claude")"),
       "unknown variant `Claude`, expected one of `claude`, `codex`, `opencode`, `openrouter`"},
      {minimal(R"("provider":"robot")"), "unknown variant `robot`"},
      {minimal(R"("kind":"claude")"), "invalid type: string \"claude\", expected internally tagged enum TerminalKind"},
      {minimal(R"("kind":{"type":"shell"})"), "missing field `command`"},
      {minimal(R"("kind":{"type":"zsh"})"), "unknown variant `zsh`, expected `claude` or `shell`"},
      {minimal(R"("dev_server":{"port":1,"bound_host":"h","urls":[{"kind":"Localhost","url":"u"}]})"),
       "unknown variant `Localhost`, expected one of `localhost`, `lan`, `tailnet`"},
      {minimal(R"("owner":{"device":"a","device":"b"})"), "duplicate field `device`"},
      {minimal(R"("owner":"me")"), "invalid type: string \"me\", expected struct ClientIdentity"},
      {with(R"("id":"not-a-uuid")"), "UUID parsing failed: "},
      {with(R"("created_at":"yesterday")"), "invalid value: "},
      {R"("a session")", "invalid type: string \"a session\", expected struct SessionInfo"},
      {"7", "invalid type: integer `7`, expected struct SessionInfo"},
  };
  for (const Case& c : cases) EXPECT_TRUE(read_error(c.text).starts_with(c.error)) << c.text << " -> " << read_error(c.text);
}

// Null stands for "none" only where a member is optional; a member with a default takes it
// only when the key is missing.
TEST(SessionInfoRead, NullIsRefusedForEveryMemberThatIsNotOptional) {
  const char* keys[] = {"id",   "mode",   "working_dir",    "created_at", "last_active",   "attached_clients", "kind",
                        "provider", "hidden", "is_team_leader", "tags",       "agent_working", "awaiting_input"};
  for (const char* key : keys) {
    auto v = boost::json::parse(minimal()).as_object();
    v[key] = nullptr;
    const std::string error = read_error(boost::json::serialize(v));
    EXPECT_TRUE(error.starts_with("invalid type: null, expected ")) << key << " -> " << error;
  }
}

// ---- the array form ------------------------------------------------------------------------

// The 32 values of a record with every member set, in declaration order.
boost::json::array all_values() {
  return boost::json::parse(std::string(R"([")") + kId +
                            R"(","n","sdk","/w","m","2026-01-02T03:04:05Z","2026-01-02T03:04:06Z",2,77,")" + kOther +
                            R"(","u","c",")" + kOther +
                            R"(",{"type":"shell","command":"bash","args":["-l"]},"codex",true,")" + kOther +
                            R"(",true,"/root",["t"],{"port":5173,"bound_host":"0.0.0.0","urls":[]},"by","cid",)"
                            R"({"device":"d"},{"account":"a"},80,24,"title",true,true,"reason","prompt"])")
      .as_array();
}

TEST(SessionInfoArray, LengthRules) {
  const boost::json::array full = all_values();
  ASSERT_EQ(full.size(), 32u);
  for (std::size_t n = 0; n <= 33; ++n) {
    boost::json::array items(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, 32)));
    if (n == 33) items.push_back(nullptr);
    const std::string text = boost::json::serialize(items);
    auto r = from_json<SessionInfo>(text);
    if (n >= 17 && n <= 32) {
      ASSERT_TRUE(r.has_value()) << n << ": " << r.error().what();
      EXPECT_EQ(r->team_id.has_value(), true) << n;
      // Members behind the end take their defaults.
      if (n < 20) {
        EXPECT_TRUE(r->tags.empty()) << n;
      }
      if (n == 32) {
        EXPECT_EQ(r->attention_prompt, "prompt");
      }
      continue;
    }
    ASSERT_FALSE(r.has_value()) << n;
    const std::string want =
        n == 33 ? "invalid length 33, expected 32 elements in sequence"
                : "invalid length " + std::to_string(n < 10 ? n : 16) + ", expected struct SessionInfo with 32 elements";
    EXPECT_EQ(r.error().text, want) << n;
  }
}

TEST(SessionInfoArray, FullArrayReadsAsTheObjectForm) {
  const SessionInfo from_array = read_ok(boost::json::serialize(all_values()));
  const SessionInfo from_object = read_ok(to_json(from_array));
  EXPECT_TRUE(from_array == from_object);
  EXPECT_EQ(from_array.adopted_pid, 77u);
  EXPECT_EQ(from_array.provider, AgentProvider::Codex);
  EXPECT_EQ(from_array.owner, (ClientIdentity{std::nullopt, "a", std::nullopt, false}));
}

// ---- writing ---------------------------------------------------------------------------------

TEST(SessionInfoWrite, EveryMemberSetInDeclarationOrder) {
  const SessionInfo s = read_ok(boost::json::serialize(all_values()));
  EXPECT_EQ(to_json(s),
            std::string(R"({"id":")") + kId +
                R"(","name":"n","mode":"sdk","working_dir":"/w","model":"m","created_at":"2026-01-02T03:04:05Z",)"
                R"("last_active":"2026-01-02T03:04:06Z","attached_clients":2,"adopted_pid":77,"project_id":")" +
                kOther + R"(","run_as_user":"u","command":"c","node_id":")" + kOther +
                R"(","kind":{"type":"shell","command":"bash","args":["-l"]},"provider":"codex","hidden":true,)"
                R"("team_id":")" +
                kOther +
                R"(","is_team_leader":true,"project_root":"/root","tags":["t"],)"
                R"("dev_server":{"port":5173,"bound_host":"0.0.0.0","urls":[]},"claimed_by":"by","claim_id":"cid",)"
                R"("claim_holder":{"device":"d","team_shared":false},"owner":{"account":"a","team_shared":false},)"
                R"("pty_cols":80,"pty_rows":24,"terminal_title":"title","agent_working":true,"awaiting_input":true,)"
                R"("attention_reason":"reason","attention_prompt":"prompt"})");
  // The value form holds the same members (in key order, which carries no meaning).
  EXPECT_EQ(to_json_value(s), boost::json::parse(to_json(s)));
}

// Seventeen optional members, and `tags` when empty, are left out; each is written as soon
// as it holds any value, also an empty text or a zero.
TEST(SessionInfoWrite, OmittedMembersAppearOnceTheyHoldAValue) {
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"adopted_pid", "0"},
      {"project_id", "\"0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3\""},
      {"run_as_user", "\"\""},
      {"command", "\"\""},
      {"node_id", "\"0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3\""},
      {"team_id", "\"0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3\""},
      {"project_root", "\"\""},
      {"tags", "[\"a\"]"},
      {"dev_server", R"({"port":0,"bound_host":"","urls":[{"kind":"tailnet","url":"http://x"}]})"},
      {"claimed_by", "\"\""},
      {"claim_id", "\"\""},
      {"claim_holder", R"({"team_shared":false})"},
      {"owner", R"({"device":"","account":"","user":"","team_shared":true})"},
      {"pty_cols", "0"},
      {"pty_rows", "0"},
      {"terminal_title", "\"\""},
      {"attention_reason", "\"\""},
      {"attention_prompt", "\"\""},
  };
  const std::string bare = minimal_written();
  for (const Case& c : cases) {
    EXPECT_EQ(bare.find(std::string("\"") + c.key + "\""), std::string::npos) << c.key;
    const std::string written = to_json(read_ok(minimal(std::string("\"") + c.key + "\":" + c.value)));
    const auto o = boost::json::parse(written).as_object();
    ASSERT_TRUE(o.contains(c.key)) << c.key << ": " << written;
    EXPECT_EQ(o.at(c.key), boost::json::parse(c.value)) << c.key;
    EXPECT_EQ(o.size(), 15u) << c.key;
    // Absent again: the member goes.
    const std::string again = to_json(read_ok(minimal(std::string("\"") + c.key + "\":" +
                                                      (std::string(c.key) == "tags" ? "[]" : "null"))));
    EXPECT_EQ(again, bare) << c.key;
  }
}

TEST(SessionInfoWrite, DiagnosticTextNamesMembersAndVariants) {
  SessionInfo s = read_ok(minimal(R"("kind":{"type":"shell","command":"sh"},"provider":"openrouter")"));
  const std::string text = debug_text(s);
  EXPECT_TRUE(text.starts_with("SessionInfo { id: ")) << text;
  EXPECT_NE(text.find("mode: Pty"), std::string::npos) << text;
  EXPECT_NE(text.find("kind: Shell { command: \"sh\", args: None }"), std::string::npos) << text;
  EXPECT_NE(text.find("provider: OpenRouter"), std::string::npos) << text;
}

// ---- inside node messages ------------------------------------------------------------------

TEST(SessionInfoInMessages, OneBadRecordLosesTheWholeList) {
  const std::string good = minimal();
  const std::string bad = minimal(R"("provider":"robot")");
  auto ok = decode_server_message(R"({"type":"session_list","sessions":[)" + good + "," + good + "]}");
  ASSERT_TRUE(ok.has_value()) << ok.error().what();
  EXPECT_EQ(get<server::SessionList>(*ok).sessions.size(), 2u);
  auto lost = decode_server_message(R"({"type":"session_list","sessions":[)" + good + "," + bad + "]}");
  ASSERT_FALSE(lost.has_value());
  EXPECT_TRUE(lost.error().text.starts_with("unknown variant `robot`")) << lost.error().text;
  // A record that a terminal opening carries fails the same way.
  auto opened = decode_server_message(R"({"type":"terminal_opened","session":)" +
                                      minimal(R"("kind":{"type":"shell"})") + "}");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text, "missing field `command`");
}

}  // namespace
}  // namespace session_info_test
}  // namespace marnox::protocol
