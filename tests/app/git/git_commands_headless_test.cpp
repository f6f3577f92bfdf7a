// The git and worktree commands through marnox-headless against the simulated node: the exact
// request of each, the order of their failures, and the event each answer becomes.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/protocol/codec_types.hpp"

using marnox::testsupport::HeadlessHost;
using marnox::testsupport::LinkedHost;
namespace json = boost::json;

namespace {

constexpr const char* kP = marnox::testsupport::node_ids::kA;
const std::string kPUpper32 = "6F1C2D3E4A5B4C6D8E7F0123456789AB";

using marnox::testsupport::uuid_error;

TEST(GitHeadless, EachCommandSendsItsFrameAndItsAnswerBecomesItsEvent) {
  LinkedHost l;
  l.connect();
  const std::string p = std::string(R"("project_id":")") + kP + "\"";
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"git_status", {{"projectId", kPUpper32}}, "{\"type\":\"git_status\"," + p + "}", "kolm:git-status"},
      {"git_diff", {{"projectId", kP}, {"path", ""}, {"staged", true}}, "{\"type\":\"git_diff\"," + p + R"(,"path":"","staged":true})", "kolm:git-diff"},
      {"git_commit", {{"projectId", kP}, {"message", ""}}, "{\"type\":\"git_commit\"," + p + R"(,"message":""})", "kolm:git-action-result"},
      {"git_push", {{"projectId", kP}}, "{\"type\":\"git_push\"," + p + "}", "kolm:git-action-result"},
      {"git_pull", {{"projectId", kP}}, "{\"type\":\"git_pull\"," + p + "}", "kolm:git-action-result"},
      {"git_stage", {{"projectId", kP}, {"paths", json::array{"b", "a"}}}, "{\"type\":\"git_stage\"," + p + R"(,"paths":["b","a"]})", "kolm:git-action-result"},
      {"git_unstage", {{"projectId", kP}, {"paths", json::array{}}}, "{\"type\":\"git_unstage\"," + p + R"(,"paths":[]})", "kolm:git-action-result"},
      {"git_create_worktree", {{"projectId", kP}, {"shortDesc", "fix"}, {"baseRef", nullptr}}, "{\"type\":\"create_worktree\"," + p + R"(,"short_desc":"fix"})", "kolm:worktree-created"},
      {"git_create_worktree", {{"projectId", kP}, {"shortDesc", ""}, {"baseRef", ""}}, "{\"type\":\"create_worktree\"," + p + R"(,"short_desc":"","base_ref":""})", "kolm:worktree-created"},
  };
  l.expect_requests(cases, {}, marnox::testsupport::Among::ItsType);
  // The action replies name their action; the status always carries its four members.
  auto action = l.payload("kolm:git-action-result");
  EXPECT_EQ(action, (json::object{{"project_id", kP}, {"action", "unstage"}, {"message", "done"}}));
  auto status = l.payload("kolm:git-status");
  for (const char* k : {"branch", "upstream", "ahead", "behind"}) EXPECT_TRUE(status.as_object().contains(k)) << k;
  EXPECT_EQ(status.at("project_id"), kP);
  auto wt = l.payload("kolm:worktree-created").at("worktree");
  EXPECT_EQ(wt.at("team_id"), nullptr);
  EXPECT_EQ(wt.at("created_at"), "2026-01-02T03:04:05Z");
}

TEST(GitHeadless, StatusWithoutBranchOrCountsGivesNullsAndZeros) {
  LinkedHost l;
  l.node.tasks().set_git_status({{}, false, std::nullopt, std::nullopt, 0, 0, {}, {}, {}});
  l.connect();
  ASSERT_TRUE(l.host.call("git_status", {{"projectId", kP}}).ok);
  EXPECT_EQ(l.payload("kolm:git-status"), (json::object{{"project_id", kP},
                                                      {"is_repo", false},
                                                      {"branch", nullptr},
                                                      {"upstream", nullptr},
                                                      {"ahead", 0},
                                                      {"behind", 0},
                                                      {"staged", json::array{}},
                                                      {"unstaged", json::array{}},
                                                      {"untracked", json::array{}}}));
}

TEST(GitHeadless, FailuresComeAsTheirEvents) {
  LinkedHost l;
  l.node.tasks().set_git_failure("not a repository");
  l.connect();
  ASSERT_TRUE(l.host.call("git_status", {{"projectId", kP}}).ok);
  ASSERT_TRUE(l.host.call("git_push", {{"projectId", kP}}).ok);
  ASSERT_TRUE(l.host.call("git_create_worktree", {{"projectId", kP}, {"shortDesc", "x"}}).ok);
  EXPECT_EQ(l.payload("kolm:git-error"), (json::object{{"project_id", kP}, {"message", "not a repository"}}));
  EXPECT_EQ(l.payload("kolm:git-action-error"),
            (json::object{{"project_id", kP}, {"action", "push"}, {"message", "not a repository"}}));
  EXPECT_EQ(l.payload("kolm:worktree-error"), (json::object{{"project_id", kP}, {"message", "not a repository"}}));
}

// Argument first, then the id, then the link; nothing is sent on any of them.
TEST(GitHeadless, FailureOrder) {
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      {"git_status", {}, "invalid args `projectId` for command `git_status`: command git_status missing required key projectId"},
      {"git_diff", {{"projectId", "nope"}, {"path", "a"}}, "invalid args `staged` for command `git_diff`: command git_diff missing required key staged"},
      {"git_stage", {{"projectId", "nope"}, {"paths", "a"}}, "invalid args `paths` for command `git_stage`: invalid type: string \"a\", expected a sequence"},
      {"git_status", {{"projectId", "nope"}}, uuid_error("nope")},
      {"git_commit", {{"projectId", " " + std::string(kP)}, {"message", "m"}}, uuid_error(" " + std::string(kP))},
      {"git_diff", {{"projectId", "nope"}, {"path", "a"}, {"staged", false}}, uuid_error("nope")},
      {"git_push", {{"projectId", ""}}, uuid_error("")},
      {"git_pull", {{"projectId", "nope"}}, uuid_error("nope")},
      {"git_unstage", {{"projectId", "nope"}, {"paths", json::array{}}}, uuid_error("nope")},
      {"git_create_worktree", {{"projectId", "nope"}, {"shortDesc", "x"}}, "invalid args `projectId` for command `git_create_worktree`: UUID parsing failed: " + uuid_error("nope")},
      {"git_create_worktree", {{"projectId", kP}, {"shortDesc", "x"}}, "not connected to daemon"},
      {"git_pull", {{"projectId", kP}}, "not connected to daemon"},
  };
  LinkedHost unlinked;  // every frame would be the domain's: nothing at all is sent
  unlinked.expect_refusals(cases, {}, marnox::testsupport::Match::Whole);
}

// Two quick pushes both go out.
TEST(GitHeadless, RepeatedPushesAreNotMerged) {
  LinkedHost l;
  l.connect();
  const auto a = l.host.send("git_push", {{"projectId", kP}});
  const auto b = l.host.send("git_push", {{"projectId", kP}});
  EXPECT_TRUE(l.host.wait_answer(a).ok);
  EXPECT_TRUE(l.host.wait_answer(b).ok);
  EXPECT_FALSE(l.nth_frame("git_push", 2).empty());
}

// worktree_list and worktree_removed decode and raise nothing; a bad frame leaves the link up.
TEST(GitHeadless, UnroutedAndBrokenAnswersRaiseNothing) {
  LinkedHost l;
  l.connect();
  l.node.push_text(std::string(R"({"type":"worktree_list","project_id":")") + kP + R"(","worktrees":[]})");
  l.node.push_text(std::string(R"({"type":"worktree_removed","project_id":")") + kP + R"(","path":"/w"})");
  l.node.push_text(std::string(R"({"type":"git_status_result","project_id":")") + kP + R"(","is_repo":true,"staged":[],"unstaged":[]})");
  l.sync();
  for (auto& e : l.host.events()) {
    EXPECT_NE(e.name, "kolm:worktree-list");
    EXPECT_NE(e.name, "kolm:worktree-removed");
    EXPECT_NE(e.name, "kolm:git-status");
  }
  ASSERT_TRUE(l.host.call("git_status", {{"projectId", kP}}).ok);
  EXPECT_TRUE(l.host.wait_event("kolm:git-status"));
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kGitSpecialRoutes{
    // Raised under another name, or with another payload.
    {"git_status_result", marnox::tables::Kind::Rule, "kolm:git-status"},
    {"git_diff_result", marnox::tables::Kind::Rule, "kolm:git-diff"},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"worktree_list", "worktree_removed"}},
};
}  // namespace
