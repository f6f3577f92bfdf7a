// Roster members with their usage, merge previews, the model catalogue and the team chat:
// integer widths, defaults that refuse null, positional forms and their refusals.
#include <string>
#include <vector>

#include "../uuid_time_cases.hpp"
#include "marnox/protocol/teams.hpp"

namespace marnox::protocol {
namespace team_roster_test {
namespace {

using namespace uuid_time_cases;

TEST(TeamMemberRecord, ReadsTheFourRequiredKeysAndWritesAllFourteen) {
  const std::string nulls =
      R"("name":null,"role":null,"agent":{"kind":"claude","args":null,"model":null},"model":null,"state":"%s",)"
      R"("branch":null,"working_dir":null,"started_at":null,"last_activity":null,"result":null,)"
      R"("permission_mode":"bypass","usage":null})";
  auto written = [&](const char* state, const char* leader) {
    std::string s = nulls;
    s.replace(s.find("%s"), 2, state);
    return R"({"session_id":"$A","is_leader":)" + std::string(leader) + "," + s;
  };
  expect_round_trips<TeamMember>({
      {R"({"session_id":"$A","is_leader":true,"agent":{"kind":"claude"},"state":"working"})",
       written("working", "true")},
      {R"({"state":"unknown","agent":{"kind":0},"is_leader":false,"session_id":"$A","usage":null})",
       written("unknown", "false")},
      {R"({"session_id":"$A","is_leader":false,"agent":{"kind":"claude"},"state":{"idle":{}},"extra":[1]})",
       written("idle", "false")},
      {R"(["$A",false,null,null,["claude"],null,"exited"])", written("exited", "false")},
  });
  expect_refused<TeamMember>({
      {R"({"session_id":"$A","is_leader":true,"agent":{"kind":"claude"},"state":"stopped"})",
       "unknown variant `stopped`, expected one of `working`, `idle`, `exited`, `unknown`"},
      {R"({"session_id":"$A","is_leader":true,"agent":{"kind":"claude"},"state":"Idle"})",
       "unknown variant `Idle`, expected one of `working`, `idle`, `exited`, `unknown`"},
      {R"({"session_id":"$A","is_leader":true})", "missing field `agent`"},
      {R"({"is_leader":true})", "missing field `session_id`"},
      {R"({"session_id":"$A","session_id":"$A"})", "duplicate field `session_id`"},
      {R"({"session_id":"$A","is_leader":true,"agent":{"kind":"claude"},"state":null})",
       "invalid type: null, expected string or map"},
      {R"({"session_id":"$A","is_leader":true,"agent":{"kind":"claude"},"state":"idle","permission_mode":null})",
       "invalid type: null, expected string or map"},
      {R"(["$A",true,null,null])", "invalid length 4, expected struct TeamMember with 14 elements"},
      {R"(["$A",true,null,null,["claude"],null])", "invalid length 6, expected struct TeamMember with 14 elements"},
      {R"(["$A"])", "invalid length 1, expected struct TeamMember with 14 elements"},
  });
}

TEST(MemberUsageRecord, IntegerWidthsAreHeldExactly) {
  expect_round_trips<MemberUsage>({
      {R"({"context_tokens":0,"total_input_tokens":0,"total_output_tokens":0,"turns":0})",
       R"({"context_tokens":0,"context_window":null,"context_window_source":null,"context_pct":null,)"
       R"("total_input_tokens":0,"total_output_tokens":0,"turns":0})"},
      {R"({"context_tokens":18446744073709551615,"context_window":4294967295,"context_window_source":"assumed",)"
       R"("context_pct":255,"total_input_tokens":1,"total_output_tokens":2,"turns":18446744073709551615})",
       R"({"context_tokens":18446744073709551615,"context_window":4294967295,"context_window_source":"assumed",)"
       R"("context_pct":255,"total_input_tokens":1,"total_output_tokens":2,"turns":18446744073709551615})"},
      {R"([5,null,null,42,1,2,3])",
       R"({"context_tokens":5,"context_window":null,"context_window_source":null,"context_pct":42,)"
       R"("total_input_tokens":1,"total_output_tokens":2,"turns":3})"},
  });
  const std::string rest = R"(,"total_input_tokens":1,"total_output_tokens":2,"turns":3})";
  expect_refused<MemberUsage>({
      {R"({"context_tokens":1,"total_input_tokens":1,"total_output_tokens":2})", "missing field `turns`"},
      {R"({"context_tokens":1,"context_pct":300)" + rest, "invalid value: integer `300`, expected u8"},
      {R"({"context_tokens":1,"context_pct":42.5)" + rest, "invalid type: floating point `42.5`, expected u8"},
      {R"({"context_tokens":1,"context_pct":42.0)" + rest, "invalid type: floating point `42.0`, expected u8"},
      {R"({"context_tokens":1,"context_pct":-1)" + rest, "invalid value: integer `-1`, expected u8"},
      {R"({"context_tokens":1,"context_window":4294967296)" + rest,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"context_tokens":1e3)" + rest, "invalid type: floating point `1000.0`, expected u64"},
      {R"({"context_tokens":1,"context_window_source":"guessed")" + rest,
       "unknown variant `guessed`, expected `reported` or `assumed`"},
      {R"([1,null,null,null,1,2])", "invalid length 6, expected struct MemberUsage with 7 elements"},
      {R"([1])", "invalid length 4, expected struct MemberUsage with 7 elements"},
      {R"([1,null,null,null,1,2,3,4])", "invalid length 8, expected 7 elements in sequence"},
  });
}

TEST(MergePreviewRecord, ListsAndTheFlagDefaultButRefuseNull) {
  expect_round_trips<MergePreview>({
      {R"({"worker_session_id":"$A","branch":"w1","ahead_commits":3})",
       R"({"worker_session_id":"$A","name":null,"branch":"w1","ahead_commits":3,"changed_files":[],"conflicts":[],)"
       R"("merged":false,"error":null})"},
      {R"(["$A","n","w1",0,["a"],["b"],true,"e"])",
       R"({"worker_session_id":"$A","name":"n","branch":"w1","ahead_commits":0,"changed_files":["a"],)"
       R"("conflicts":["b"],"merged":true,"error":"e"})"},
  });
  expect_refused<MergePreview>({
      {R"({"worker_session_id":"$A","ahead_commits":3})", "missing field `branch`"},
      {R"({"worker_session_id":"$A","branch":"w","ahead_commits":3,"changed_files":null})",
       "invalid type: null, expected a sequence"},
      {R"({"worker_session_id":"$A","branch":"w","ahead_commits":3,"merged":null})",
       "invalid type: null, expected a boolean"},
      {R"(["$A",null,"w"])", "invalid length 3, expected struct MergePreview with 8 elements"},
      {R"(["$A"])", "invalid length 2, expected struct MergePreview with 8 elements"},
  });
}

TEST(ModelInfoRecord, CatalogueEntries) {
  const std::string plain =
      R"({"provider":"p","id":"m","label":"M","tier":"fast","context_window":null,"source":"config","recommended":false})";
  expect_round_trips<ModelInfo>({
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config"})", plain},
      {R"({"recommended":false,"source":"config","id":"m","label":"M","provider":"p","tier":"fast","x":{}})", plain},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config","context_window":null})", plain},
      {R"(["p","m","M","fast",null,"config"])", plain},
      {R"({"provider":"p","id":"m","label":"M","tier":"deep","context_window":4294967295,"source":{"curated":null},"recommended":true})",
       R"({"provider":"p","id":"m","label":"M","tier":"deep","context_window":4294967295,"source":"curated","recommended":true})"},
  });
  const std::string sources = "one of `provider`, `openrouter`, `config`, `curated`";
  expect_refused<ModelInfo>({
      {R"({"provider":"p","id":"m","label":"M","tier":"fast"})", "missing field `source`"},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"Curated"})",
       "unknown variant `Curated`, expected " + sources},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":2})",
       "invalid type: integer `2`, expected string or map"},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config","recommended":null})",
       "invalid type: null, expected a boolean"},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config","context_window":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"provider":"p","id":"m","label":"M","tier":"fast","source":"config","context_window":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"provider":"p","provider":"q"})", "duplicate field `provider`"},
      {R"(["p","m","M"])", "invalid length 3, expected struct ModelInfo with 7 elements"},
      {R"(["p","m","M","fast"])", "invalid length 5, expected struct ModelInfo with 7 elements"},
      {R"(["p","m","M","fast",null])", "invalid length 5, expected struct ModelInfo with 7 elements"},
      {R"(["p","m","M","fast",null,"config",false,1])", "invalid length 8, expected 7 elements in sequence"},
      {R"("m")", "invalid type: string \"m\", expected struct ModelInfo"},
  });
}

TEST(TeamChatRecords, MessagesAndInboxEntries) {
  expect_round_trips<TeamChatMessage>({
      {R"({"id":"$A","from_session_id":"$B","payload":"hi","sent_at":"$T"})",
       R"({"id":"$A","from_session_id":"$B","to_session_id":null,"payload":"hi","sent_at":"$T"})"},
      {R"({"id":"$A","from_session_id":"$B","to_session_id":"$C","payload":"","sent_at":"$T","extra":1})",
       R"({"id":"$A","from_session_id":"$B","to_session_id":"$C","payload":"","sent_at":"$T"})"},
      {R"(["$A","$B",null,"hi","$T"])",
       R"({"id":"$A","from_session_id":"$B","to_session_id":null,"payload":"hi","sent_at":"$T"})"},
  });
  expect_refused<TeamChatMessage>({
      {R"({})", "missing field `id`"},
      {R"({"id":"$A","from_session_id":"$B","payload":"hi","sent_at":"4 March"})",
       "invalid value: string \"4 March\", expected an RFC 3339 formatted date and time string"},
      {R"({"id":"$A","from_session_id":"$B","payload":"hi","sent_at":1})",
       "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {R"({"id":1})", "invalid type: integer `1`, expected a formatted UUID string"},
      {R"({"id":"$A","id":"$A"})", "duplicate field `id`"},
      {R"(["$A","$B"])", "invalid length 3, expected struct TeamChatMessage with 5 elements"},
      {R"(["$A","$B",null,"hi","$T",1])", "invalid length 6, expected 5 elements in sequence"},
      {R"(["$A","$B",null,"hi","$T",1])", "invalid length 6, expected fewer elements in array", Path::Argument},
      {R"(true)", "invalid type: boolean `true`, expected struct TeamChatMessage"},
  });
  expect_round_trips<InboxEntry>({
      {R"({"seq":0,"from_session_id":"$B","payload":"p","delivered_at":"$T"})",
       R"({"seq":0,"from_session_id":"$B","payload":"p","delivered_at":"$T"})"},
      {R"([18446744073709551615,"$B","p","$T"])",
       R"({"seq":18446744073709551615,"from_session_id":"$B","payload":"p","delivered_at":"$T"})"},
  });
  expect_refused<InboxEntry>({
      {R"({})", "missing field `seq`"},
      {R"({"seq":-1,"from_session_id":"$B","payload":"p","delivered_at":"$T"})",
       "invalid value: integer `-1`, expected u64"},
      {R"(["0"])", "invalid type: string \"0\", expected u64"},
      {R"([0,"$B"])", "invalid length 2, expected struct InboxEntry with 4 elements"},
      {R"([0,"$B","p","$T",null])", "invalid length 5, expected 4 elements in sequence"},
  });
}

}  // namespace
}  // namespace team_roster_test
}  // namespace marnox::protocol
