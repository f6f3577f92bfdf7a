// Changed paths, git actions and worktrees as a node sends them, and the git and worktree
// messages that carry them: defaults, omissions, array lengths and the error of each fault.
#include <gtest/gtest.h>

#include "../record_cases.hpp"
#include "marnox/protocol/git.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace git_records_test {
namespace {

using record_cases::check_cases;
using record_cases::RecordCase;

constexpr const char* kP = marnox::testsupport::node_ids::kA;

template <class... P>
std::string s(const P&... parts) {
  return (std::string() + ... + parts);
}

TEST(GitRecords, GitChange) {
  check_cases<GitChange>({
      {R"({"path":"a","status":"M"})", R"({"path":"a","status":"M"})"},
      {R"({"path":"a","status":"R","old_path":null})", R"({"path":"a","status":"R"})"},
      {R"({"status":"R","old_path":"b","path":"a","x":[1]})", R"({"path":"a","status":"R","old_path":"b"})"},
      {R"(["a","M"])", R"({"path":"a","status":"M"})"},
      {R"(["a","R","b"])", R"({"path":"a","status":"R","old_path":"b"})"},
      {R"({"path":"a"})", "!missing field `status`"},
      {R"({"path":"a","path":"a","status":"M"})", "!duplicate field `path`"},
      {R"(["a"])", "!invalid length 1, expected struct GitChange with 3 elements"},
      {R"(["a","M","b","c"])", "!invalid length 4, expected 3 elements in sequence"},
      {R"("a")", "!invalid type: string \"a\", expected struct GitChange"},
  });
}

TEST(GitRecords, GitActionByNameOnly) {
  check_cases<GitAction>({
      {R"("unstage")", R"("unstage")"},
      {R"({"unstage":null})", R"("unstage")"},
      {R"({"push":{}})", R"("push")"},
      {R"("Unstage")", "!unknown variant `Unstage`, expected one of `commit`, `push`, `pull`, `stage`, `unstage`"},
      {R"({})", "!invalid value: map, expected map with a single key"},
      {R"({"push":null,"pull":null})", "!invalid value: map, expected map with a single key"},
      {R"({"push":1})", "!invalid type: integer `1`, expected unit"},
      {"1", "!invalid type: integer `1`, expected string or map"},
      {"null", "!invalid type: null, expected string or map"},
  });
}

TEST(GitRecords, WorktreeInfo) {
  const std::string full = s(R"({"path":"/w","project_id":")", kP,
                             R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":true,"team_id":null,)"
                             R"("created_at":"2026-01-02T03:04:05Z"})");
  check_cases<WorktreeInfo>({
      {full, full},
      // No team, another offset, and an unknown key: the same instant in UTC, team null.
      {s(R"({"x":{"y":1},"created_at":"2026-01-02T05:04:05+02:00","dirty":true,"head_sha":"2","base_sha":"1",)"
         R"("branch":"b","project_id":")",
         std::string(kP).substr(0, 8) + "4A5B4C6D8E7F0123456789AB" /* 32 digits, upper case */, R"(","path":"/w"})"),
       full},
      {s(R"({"path":"/w","project_id":")", kP,
         R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":false,"created_at":"2026-01-02T03:04:05.120Z"})"),
       s(R"({"path":"/w","project_id":")", kP,
         R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":false,"team_id":null,"created_at":"2026-01-02T03:04:05.120Z"})")},
      {s(R"({"path":"/w","project_id":")", kP, R"(","branch":"b","base_sha":"1","head_sha":"2","created_at":"2026-01-02T03:04:05Z"})"),
       "!missing field `dirty`"},
      {s(R"({"path":"/w","project_id":")", kP,
         R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":"true","created_at":"2026-01-02T03:04:05Z"})"),
       "!invalid type: string \"true\", expected a boolean"},
      {s(R"(["/w",")", kP, R"(","b","1","2",false,null,"2026-01-02T03:04:05Z"])"),
       s(R"({"path":"/w","project_id":")", kP,
         R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":false,"team_id":null,"created_at":"2026-01-02T03:04:05Z"})")},
      {s(R"(["/w",")", kP, R"(","b","1","2",false,"2026-01-02T03:04:05Z"])"), "!UUID parsing failed: "},
      {s(R"(["/w",")", kP, R"(","b","1","2",false])"), "!invalid length 6, expected struct WorktreeInfo with 8 elements"},
      {s(R"({"path":"/w","project_id":"nope"})"), "!UUID parsing failed: "},
  });
}

TEST(GitRecords, WorktreeValueFormIsSortedTextFormIsNot) {
  const std::string text = s(R"({"path":"/w","project_id":")", kP,
                             R"(","branch":"b","base_sha":"1","head_sha":"2","dirty":true,"team_id":null,)"
                             R"("created_at":"2026-01-02T03:04:05Z"})");
  auto w = from_json<WorktreeInfo>(text);
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(to_json(*w).starts_with(R"({"path")"));
  EXPECT_EQ(to_json_value(*w).as_object().begin()->key(), "base_sha");
}

// git_status_result: defaults only when absent, the u32 counts, the required lists, and the
// positional form needing all nine.
TEST(GitMessages, StatusResult) {
  const std::string id = s(R"("project_id":")", kP, R"(")");
  record_cases::check_messages({
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"staged":[],"unstaged":[],"untracked":[]})"),
       s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"ahead":0,"behind":0,"staged":[],"unstaged":[],"untracked":[]})")},
      {s(R"({"type":"git_status_result",)", id,
         R"(,"is_repo":true,"branch":null,"ahead":4294967295,"staged":[["a","M"]],"unstaged":[],"untracked":["u"],"z":null})"),
       s(R"({"type":"git_status_result",)", id,
         R"(,"is_repo":true,"ahead":4294967295,"behind":0,"staged":[{"path":"a","status":"M"}],"unstaged":[],"untracked":["u"]})")},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"ahead":null,"staged":[],"unstaged":[],"untracked":[]})"),
       "!invalid type: null, expected u32"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"ahead":-1,"staged":[],"unstaged":[],"untracked":[]})"),
       "!invalid value: integer `-1`, expected u32"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"ahead":4294967296,"staged":[],"unstaged":[],"untracked":[]})"),
       "!invalid value: integer `4294967296`, expected u32"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"ahead":1.5,"staged":[],"unstaged":[],"untracked":[]})"),
       "!invalid type: floating point `1.5`, expected u32"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"staged":[],"unstaged":[]})"), "!missing field `untracked`"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":true,"staged":[],"unstaged":[],"untracked":null})"),
       "!invalid type: null, expected a sequence"},
      {s(R"({"type":"git_status_result",)", id, R"(,"staged":[],"unstaged":[],"untracked":[]})"), "!missing field `is_repo`"},
      {s(R"({"type":"git_status_result",)", id, R"(,"is_repo":"yes","staged":[],"unstaged":[],"untracked":[]})"),
       "!invalid type: string \"yes\", expected a boolean"},
      {s(R"({"type":"git_status_result",)", id + "," + id, R"(,"is_repo":true,"staged":[],"unstaged":[],"untracked":[]})"),
       "!duplicate field `project_id`"},
      {s(R"({"type":"git_status_result","project_id":"x","is_repo":true,"staged":[],"unstaged":[],"untracked":[]})"),
       "!UUID parsing failed: "},
      {s(R"(["git_status_result",")", kP, R"(",true,"main","origin/main",1,2,[],[],[]])"),
       s(R"({"type":"git_status_result",)", id,
         R"(,"is_repo":true,"branch":"main","upstream":"origin/main","ahead":1,"behind":2,"staged":[],"unstaged":[],"untracked":[]})")},
      {s(R"(["git_status_result",")", kP, R"(",true])"),
       "!invalid length 2, expected struct variant ServerMessage::GitStatusResult with 9 elements"},
      {s(R"(["git_error",")", kP, R"(","boom"])"), s(R"({"type":"git_error",)", id, R"(,"message":"boom"})")},
      {s(R"(["git_error",")", kP, R"(","boom",1])"), "!invalid length 3, expected 2 elements in sequence"},
      {s(R"({"type":"git_action_result",)", id, R"(,"action":{"stage":null},"message":"ok"})"),
       s(R"({"type":"git_action_result",)", id, R"(,"action":"stage","message":"ok"})")},
      {s(R"({"type":"worktree_list",)", id, R"(,"worktrees":[]})"), s(R"({"type":"worktree_list",)", id, R"(,"worktrees":[]})")},
      {s(R"({"type":"worktree_removed",)", id, R"(,"path":"/w"})"), s(R"({"type":"worktree_removed",)", id, R"(,"path":"/w"})")},
  });
}

TEST(GitMessages, StatusPayloadHasBranchUpstreamAndCountsAlways) {
  auto m = decode_server_message(
      s(R"({"type":"git_status_result","project_id":")", kP, R"(","is_repo":false,"staged":[],"unstaged":[],"untracked":[]})"));
  ASSERT_TRUE(m.has_value());
  std::string payload;
  write_event_payload(*m, payload);
  EXPECT_EQ(payload, s(R"({"ahead":0,"behind":0,"branch":null,"is_repo":false,"project_id":")", kP,
                       R"(","staged":[],"unstaged":[],"untracked":[],"upstream":null})"));
}

}  // namespace
}  // namespace git_records_test
}  // namespace marnox::protocol
