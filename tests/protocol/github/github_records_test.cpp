// The GitHub records as nodes send them: defaults that fill only absent keys, nulls taken
// only by the fields that admit them, unsigned widths, times converted to UTC, the array
// form with its length texts, the enumerations, and a fault deep inside a snapshot or
// detail failing the whole record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/github.hpp"

namespace marnox::protocol {
namespace github_records_test {
namespace {

using record_cases::check_cases;
using record_cases::check_cases_with_ids;
using record_cases::RecordCase;

using namespace fixed_ids;

const std::string kT1 = "2026-01-02T03:04:05Z";
const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";

TEST(GithubAccountConfig, DefaultsWidthsAndArrays) {
  const std::string full = R"({"id":"$A","name":"work","host_node_id":"$B","poll_interval_secs":60,"merge_method":"squash","pinned":[],"hidden":[]})";
  check_cases_with_ids<GithubAccountConfig>({
      {R"({"name":"work","host_node_id":"$B","id":"$A","token":"x"})", full},
      {R"(["$A","work","$B"])", full},
      {R"(["$A","work"])", "!invalid length 2, expected struct GithubAccountConfig with 7 elements"},
      {R"(["$A","work","$B",60,"squash",[],[],1])", "!invalid length 8, expected 7 elements in sequence"},
      {R"({"id":"$A","name":"work"})", "!missing field `host_node_id`"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":0,"merge_method":"rebase","pinned":["a"],"hidden":["b"]})",
       R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":0,"merge_method":"rebase","pinned":["a"],"hidden":["b"]})"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":4294967295})",
       R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":4294967295,"merge_method":"squash","pinned":[],"hidden":[]})"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":4294967296})",
       "!invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":-1})", "!invalid value: integer `-1`, expected u32"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","poll_interval_secs":1.5})", "!invalid type: floating point `1.5`, expected u32"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","merge_method":"Squash"})",
       "!unknown variant `Squash`, expected one of `merge`, `squash`, `rebase`"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","merge_method":null})", "!invalid type: null, expected string or map"},
      {R"({"id":"$A","name":"w","host_node_id":"$B","pinned":null})", "!invalid type: null, expected a sequence"},
      {R"({"id":"$A","name":"w","name":"v","host_node_id":"$B"})", "!duplicate field `name`"},
      {R"({"id":"nope","name":"w","host_node_id":"$B"})", "!UUID parsing failed: "},
      {R"("work")", R"(!invalid type: string "work", expected struct GithubAccountConfig)"},
  });
}

TEST(GithubAccountConfig, AsCommandArgument) {
  ArgumentReadingScope scope;
  auto r = from_json<GithubAccountConfig>(sub(R"(["$A","work","$B",60,"squash",[],[],1])"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "invalid length 8, expected fewer elements in array");
  for (const char* bad : {"null", "3"}) {
    auto b = from_json<GithubAccountConfig>(bad);
    ASSERT_FALSE(b.has_value()) << bad;
    EXPECT_TRUE(b.error().text.starts_with("invalid type: ")) << b.error().text;
    EXPECT_TRUE(b.error().text.ends_with(", expected struct GithubAccountConfig")) << b.error().text;
  }
}

TEST(GithubSharedValues, AuthRateLimitProjectRepoAndEnumerations) {
  check_cases_with_ids<GithubAuth>({
      {R"({"token_set":true,"token":"secret"})", R"({"token_set":true,"login":null})"},
      {R"({"token_set":false,"login":null})", R"({"token_set":false,"login":null})"},
      {R"([true])", R"({"token_set":true,"login":null})"},
      {R"([true,"me"])", R"({"token_set":true,"login":"me"})"},
      {R"({"login":"me"})", "!missing field `token_set`"},
      {R"({"token_set":1})", "!invalid type: integer `1`, expected a boolean"},
  });
  check_cases_with_ids<GithubRateLimit>({
      {R"({"limit":18446744073709551615,"remaining":18446744073709551615,"reset_at":"2026-01-02T05:04:05+02:00"})",
       R"({"limit":18446744073709551615,"remaining":18446744073709551615,"reset_at":"2026-01-02T03:04:05Z"})"},
      {R"({"limit":5,"remaining":9,"reset_at":"2026-01-02T03:04:05.5Z"})",
       R"({"limit":5,"remaining":9,"reset_at":"2026-01-02T03:04:05.500Z"})"},
      {R"({"limit":5,"remaining":1})", "!missing field `reset_at`"},
      {R"({"limit":-1,"remaining":1,"reset_at":"2026-01-02T03:04:05Z"})", "!invalid value: integer `-1`, expected u64"},
      {R"({"limit":1,"remaining":1,"reset_at":5})", "!invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {R"([1,2])", "!invalid length 2, expected struct GithubRateLimit with 3 elements"},
  });
  check_cases_with_ids<ProjectRepo>({
      {R"({"project_id":"$A","host":"azure_devops","repo":"r"})", R"({"project_id":"$A","host":"azure_devops","repo":"r"})"},
      {R"(["$A",{"github":null},"r"])", R"({"project_id":"$A","host":"github","repo":"r"})"},
      {R"({"project_id":"$A","host":"other","repo":"r"})", "!unknown variant `other`, expected `github` or `azure_devops`"},
      {R"(["$A","github"])", "!invalid length 2, expected struct ProjectRepo with 3 elements"},
  });
  for (auto [text, ok] : {std::pair{R"("none")", true}, {R"("failure")", true}, {R"({"pending":null})", true},
                          {R"({"success":{}})", true}, {R"("neutral")", false}, {R"("None")", false}, {"null", false}}) {
    auto r = from_json<GithubChecks>(text);
    EXPECT_EQ(r.has_value(), ok) << text;
  }
  EXPECT_EQ(from_json<GithubChecks>(R"("neutral")").error().text,
            "unknown variant `neutral`, expected one of `none`, `pending`, `success`, `failure`");
}

const std::string kPullIn = R"({"repo":"o/r","number":7,"title":"t","author":"a","author_id":9,"draft":false,)" + kTimes +
                            R"(,"head_ref":"h","head_sha":"s","base_ref":"main","html_url":"u"})";
const std::string kPullOut = R"({"repo":"o/r","number":7,"title":"t","author":"a","author_id":9,"draft":false,)" + kTimes +
                             R"(,"head_ref":"h","head_sha":"s","base_ref":"main","labels":[],"requested_reviewers":[],)"
                             R"("requested_reviewer_ids":[],"assignees":[],"checks":"none","review_decision":null,"html_url":"u"})";

std::string with(std::string object, const std::string& extra) {
  object.insert(object.size() - 1, "," + extra);
  return object;
}
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GithubPull, DefaultsDecisionsAndFaults) {
  check_cases_with_ids<GithubPull>({
      {kPullIn, kPullOut},
      {with(kPullIn, R"("review_decision":null,"mergeable":true)"), kPullOut},
      {with(kPullIn, R"("review_decision":"changes_requested","checks":"failure","labels":["x"],"requested_reviewer_ids":[18446744073709551615])"),
       replaced(replaced(replaced(kPullOut, R"("review_decision":null)", R"("review_decision":"changes_requested")"),
                         R"("checks":"none")", R"("checks":"failure")"),
                R"("labels":[],"requested_reviewers":[],"requested_reviewer_ids":[])",
                R"("labels":["x"],"requested_reviewers":[],"requested_reviewer_ids":[18446744073709551615])")},
      {with(kPullIn, R"("review_decision":"dismissed")"),
       "!unknown variant `dismissed`, expected `approved` or `changes_requested`"},
      {with(kPullIn, R"("labels":null)"), "!invalid type: null, expected a sequence"},
      {with(kPullIn, R"("checks":null)"), "!invalid type: null, expected string or map"},
      {replaced(kPullIn, R"("draft":false,)", ""), "!missing field `draft`"},
      {replaced(kPullIn, R"("number":7)", R"("number":18446744073709551615)"),
       replaced(kPullOut, R"("number":7)", R"("number":18446744073709551615)")},
      {replaced(kPullIn, R"("number":7)", R"("number":-1)"), "!invalid value: integer `-1`, expected u64"},
      {replaced(kPullIn, R"("number":7)", R"("number":7.5)"), "!invalid type: floating point `7.5`, expected u64"},
      {replaced(kPullIn, R"("number":7)", R"("number":"7")"), R"(!invalid type: string "7", expected u64)"},
      {replaced(kPullIn, R"("created_at":"2026-01-02T03:04:05Z")", R"("created_at":"2024-05-01T12:00:00+02:00")"),
       replaced(kPullOut, R"("created_at":"2026-01-02T03:04:05Z")", R"("created_at":"2024-05-01T10:00:00Z")")},
      {replaced(kPullIn, R"("repo":"o/r")", R"("repo":"o/r","repo":"o/r")"), "!duplicate field `repo`"},
      {R"(["o/r",7,"t","a",9,false,"2026-01-02T03:04:05Z","2026-01-02T03:04:06Z","h","s","main",[],[],[],[],"none",null])",
       "!invalid length 17, expected struct GithubPull with 18 elements"},
      {R"(["o/r",7,"t","a",9,false,"2026-01-02T03:04:05Z","2026-01-02T03:04:06Z","h","s","main",[],[],[],[],"none",null,"u"])",
       kPullOut},
      {"true", "!invalid type: boolean `true`, expected struct GithubPull"},
  });
}

const std::string kRunIn = R"({"repo":"o/r","id":3,"name":"ci","display_title":"d","head_sha":"s","event":"push",)"
                           R"("status":"completed","run_attempt":1,)" + kTimes + R"(,"html_url":"u"})";
const std::string kRunOut = R"({"repo":"o/r","id":3,"name":"ci","display_title":"d","head_branch":null,"head_sha":"s",)"
                            R"("event":"push","status":"completed","conclusion":null,"actor":null,"run_attempt":1,)" + kTimes +
                            R"(,"html_url":"u","pull_numbers":[]})";

TEST(GithubWorkflowRun, OptionalsAndArrayLength) {
  check_cases_with_ids<GithubWorkflowRun>({
      {kRunIn, kRunOut},
      {with(kRunIn, R"("head_branch":null,"conclusion":null)"), kRunOut},
      {with(kRunIn, R"("head_branch":"main","conclusion":"success","actor":"me","pull_numbers":[1,2])"),
       replaced(replaced(replaced(replaced(kRunOut, R"("head_branch":null)", R"("head_branch":"main")"),
                                  R"("conclusion":null)", R"("conclusion":"success")"),
                         R"("actor":null)", R"("actor":"me")"),
                R"("pull_numbers":[])", R"("pull_numbers":[1,2])")},
      {replaced(kRunIn, R"("run_attempt":1,)", ""), "!missing field `run_attempt`"},
      {R"(["o/r",3,"ci","d",null,"s","push","completed",null,null,1,"2026-01-02T03:04:05Z","2026-01-02T03:04:06Z","u"])", kRunOut},
      {R"(["o/r",3,"ci","d",null,"s","push","completed",null,null,1,"2026-01-02T03:04:05Z","2026-01-02T03:04:06Z"])",
       "!invalid length 13, expected struct GithubWorkflowRun with 15 elements"},
  });
}

const std::string kRepoIn = R"({"full_name":"o/r","private":false,"archived":false,"fork":true,"default_branch":"main",)"
                            R"("open_pulls":2,"html_url":"u"})";
const std::string kRepoOut = R"({"full_name":"o/r","description":null,"private":false,"archived":false,"fork":true,)"
                             R"("default_branch":"main","pushed_at":null,"open_pulls":2,"default_checks":"none","html_url":"u"})";
const std::string kIssueIn = R"({"repo":"o/r","number":5,"title":"t","author":"a","author_id":9,"comments":3,)" + kTimes +
                             R"(,"html_url":"u"})";
const std::string kIssueOut = R"({"repo":"o/r","number":5,"title":"t","author":"a","author_id":9,"labels":[],"assignees":[],)"
                              R"("comments":3,)" + kTimes + R"(,"html_url":"u"})";

TEST(GithubSnapshot, RepositoriesIssuesAndTheWholeSnapshot) {
  check_cases_with_ids<GithubRepo>({
      {kRepoIn, kRepoOut},
      {with(kRepoIn, R"("description":null,"pushed_at":null)"), kRepoOut},
      {with(kRepoIn, R"("default_checks":"nope")"), "!unknown variant `nope`, expected one of `none`, `pending`, `success`, `failure`"},
      {replaced(kRepoIn, R"("open_pulls":2,)", ""), "!missing field `open_pulls`"},
      {replaced(kRepoIn, R"("fork":true,)", ""), "!missing field `fork`"},
      {replaced(kRepoIn, R"("full_name":"o/r")", R"("full_name":"o/r","full_name":"x")"), "!duplicate field `full_name`"},
      {R"(["o/r",null,false,false,true,"main",null,2,"none"])", "!invalid length 9, expected struct GithubRepo with 10 elements"},
  });
  check_cases_with_ids<GithubIssue>({
      {kIssueIn, kIssueOut},
      {with(kIssueIn, R"("state":"open")"), kIssueOut},
      {with(kIssueIn, R"("labels":null)"), "!invalid type: null, expected a sequence"},
      {replaced(kIssueIn, R"("comments":3)", R"("comments":[])"), "!invalid type: sequence, expected u64"},
      {R"(["o/r",5,"t","a",9])", "!invalid length 7, expected struct GithubIssue with 11 elements"},
  });
  const std::string auth = R"({"token_set":true,"login":"me"})";
  const std::string minimal = R"({"account_id":"$A","auth":)" + auth + R"(,"repos":[],"pulls":[]})";
  const std::string minimal_out = R"({"account_id":"$A","auth":)" + auth +
                                  R"(,"repos":[],"pulls":[],"issues":[],"runs":[],"fetched_at":null,"rate":null,"last_error":null,"fast":false})";
  check_cases_with_ids<GithubSnapshot>({
      {minimal, minimal_out},
      {R"(["$A",)" + auth + R"(,[],[]])", minimal_out},
      {R"(["$A",)" + auth + R"(,[]])", "!invalid length 3, expected struct GithubSnapshot with 10 elements"},
      {R"({"account_id":"$A","auth":)" + auth + R"(,"repos":[]})", "!missing field `pulls`"},
      {with(minimal, R"("issues":null)"), "!invalid type: null, expected a sequence"},
      {with(minimal, R"("fast":null)"), "!invalid type: null, expected a boolean"},
      {R"({"account_id":"$A","auth":)" + auth + R"(,"repos":[)" + kRepoIn + R"(],"pulls":[)" + kPullIn +
           R"(],"issues":[)" + kIssueIn + R"(],"runs":[)" + kRunIn +
           R"(],"fetched_at":"2026-01-02T05:04:05+02:00","rate":{"limit":1,"remaining":2,"reset_at":"2026-01-02T03:04:05Z"},"last_error":"e","fast":true})",
       R"({"account_id":"$A","auth":)" + auth + R"(,"repos":[)" + kRepoOut + R"(],"pulls":[)" + kPullOut +
           R"(],"issues":[)" + kIssueOut + R"(],"runs":[)" + kRunOut +
           R"(],"fetched_at":"2026-01-02T03:04:05Z","rate":{"limit":1,"remaining":2,"reset_at":"2026-01-02T03:04:05Z"},"last_error":"e","fast":true})"},
      // One faulty pull request fails the whole snapshot.
      {R"({"account_id":"$A","auth":)" + auth + R"(,"repos":[)" + kRepoIn + R"(],"pulls":[)" + kPullIn + "," +
           replaced(kPullIn, R"("draft":false,)", "") + "]}",
       "!missing field `draft`"},
  });
}

const std::string kComment = R"({"id":1,"author":"a","body":"b","created_at":"2026-01-02T03:04:05Z","html_url":"u"})";

TEST(GithubDetails, ReviewsCommentsIssueAndRunDetail) {
  check_cases_with_ids<GithubReview>({
      {R"({"id":18446744073709551615,"author":"a","state":"APPROVED","html_url":"u"})",
       R"({"id":18446744073709551615,"author":"a","state":"APPROVED","body":"","submitted_at":null,"html_url":"u"})"},
      {R"({"id":1,"author":"a","state":"s","body":"x","submitted_at":"2026-01-02T05:04:05+02:00","html_url":"u"})",
       R"({"id":1,"author":"a","state":"s","body":"x","submitted_at":"2026-01-02T03:04:05Z","html_url":"u"})"},
      {R"({"id":1,"author":"a","state":"s","body":null,"html_url":"u"})", "!invalid type: null, expected a string"},
      {R"({"id":-1,"author":"a","state":"s","html_url":"u"})", "!invalid value: integer `-1`, expected u64"},
      {R"([1,"a","s","",null])", "!invalid length 5, expected struct GithubReview with 6 elements"},
  });
  check_cases_with_ids<GithubComment>({
      {kComment, kComment},
      {R"({"id":1,"author":"a","body":"b","html_url":"u"})", "!missing field `created_at`"},
      {R"({"id":1,"author":"a","body":"b","created_at":null,"html_url":"u"})",
       "!invalid type: null, expected an RFC 3339 formatted date and time string"},
      {R"({"id":1,"id":1,"author":"a","body":"b","created_at":"2026-01-02T03:04:05Z","html_url":"u"})", "!duplicate field `id`"},
  });
  check_cases_with_ids<GithubIssueDetail>({
      {R"({"account_id":"$A","issue":)" + kIssueIn + R"(,"state":"open","comments":[]})",
       R"({"account_id":"$A","issue":)" + kIssueOut + R"(,"body":"","state":"open","comments":[]})"},
      {R"({"account_id":"$A","issue":)" + kIssueIn + R"(,"state":"open"})", "!missing field `comments`"},
      {R"(["$A",)" + kIssueIn + R"(,"b","open",[)" + kComment + "]]",
       R"({"account_id":"$A","issue":)" + kIssueOut + R"(,"body":"b","state":"open","comments":[)" + kComment + "]}"},
  });
  const std::string job = R"({"id":4,"name":"build","status":"queued","html_url":"u"})";
  const std::string job_out = R"({"id":4,"name":"build","status":"queued","conclusion":null,"started_at":null,"completed_at":null,"html_url":"u"})";
  check_cases_with_ids<GithubRunJob>({{job, job_out}, {R"([4,"build","queued",null,null,null])", "!invalid length 6, expected struct GithubRunJob with 7 elements"}});
  check_cases_with_ids<GithubRunDetail>({
      {R"(["$A",)" + kRunIn + ",[" + job + "]]", R"({"account_id":"$A","run":)" + kRunOut + R"(,"jobs":[)" + job_out + "]}"},
      {R"(["$A",)" + kRunIn + "]", "!invalid length 2, expected struct GithubRunDetail with 3 elements"},
      {R"({"account_id":"$A","run":)" + kRunIn + R"(,"jobs":[)" + job + R"(,{"id":5}]})", "!missing field `name`"},
  });
}

TEST(GithubPullDetail, DefaultsListsAndArrayForm) {
  const std::string check_run = R"({"id":8,"name":"lint","status":"completed","html_url":"u","actions_job":true})";
  const std::string check_out = R"({"id":8,"name":"lint","status":"completed","conclusion":null,"html_url":"u","started_at":null,"completed_at":null,"actions_job":true})";
  const std::string file = R"({"filename":"a.c","status":"modified","additions":1,"deletions":2})";
  const std::string file_out = R"({"filename":"a.c","status":"modified","additions":1,"deletions":2,"previous_filename":null,"patch":null})";
  check_cases_with_ids<GithubCheckRun>({{check_run, check_out},
                                        {R"({"id":8,"name":"lint","status":"completed","html_url":"u"})", "!missing field `actions_job`"}});
  check_cases_with_ids<GithubPrFile>({
      {file, file_out},
      {R"(["a.c","modified",1,2])", file_out},
      {R"(["a.c","modified",1,2,"b.c","@@"])",
       R"({"filename":"a.c","status":"modified","additions":1,"deletions":2,"previous_filename":"b.c","patch":"@@"})"},
      {R"(["a.c","modified",1])", "!invalid length 3, expected struct GithubPrFile with 6 elements"},
  });
  const std::string head = R"({"account_id":"$A","pull":)" + kPullIn;
  const std::string lists = R"("additions":18446744073709551615,"deletions":0,"changed_files":300,"checks":[)" + check_run +
                            R"(],"reviews":[],"comments":[)" + kComment + R"(],"files":[)" + file + "," + file + "," + file + "]";
  const std::string lists_out = R"("additions":18446744073709551615,"deletions":0,"changed_files":300,"checks":[)" + check_out +
                                R"(],"reviews":[],"comments":[)" + kComment + R"(],"files":[)" + file_out + "," + file_out + "," +
                                file_out + "]";
  const std::string out = R"({"account_id":"$A","pull":)" + kPullOut +
                          R"(,"body":"","state":"open","merged":false,"mergeable":null,"mergeable_state":null,)" + lists_out +
                          R"(,"files_truncated":false})";
  check_cases_with_ids<GithubPullDetail>({
      {head + R"(,"state":"open","merged":false,)" + lists + "}", out},
      {head + R"(,"state":"open","merged":false,"mergeable":null,"mergeable_state":null,)" + lists + "}", out},
      {head + R"(,"state":"open","merged":false,"mergeable":false,"mergeable_state":"dirty","files_truncated":true,)" + lists + "}",
       replaced(replaced(replaced(out, R"("mergeable":null)", R"("mergeable":false)"), R"("mergeable_state":null)",
                         R"("mergeable_state":"dirty")"),
                R"("files_truncated":false)", R"("files_truncated":true)")},
      {head + R"(,"body":null,"state":"open","merged":false,)" + lists + "}", "!invalid type: null, expected a string"},
      {head + R"(,"files_truncated":null,"state":"open","merged":false,)" + lists + "}", "!invalid type: null, expected a boolean"},
      {head + R"(,"state":"open",)" + lists + "}", "!missing field `merged`"},
      {head + R"(,"merged":false,"additions":1,"deletions":0,"changed_files":0,"checks":[],"reviews":[],"comments":[]})",
       "!missing field `state`"},
      {head + R"(,"state":"open","merged":false,"additions":-1,"deletions":0,"changed_files":0,"checks":[],"reviews":[],"comments":[],"files":[]})",
       "!invalid value: integer `-1`, expected u64"},
      {head + R"(,"state":"open","merged":false,"additions":0,"deletions":0,"changed_files":0,"checks":[{"id":1,"name":"n","status":"s","html_url":"u"}],"reviews":[],"comments":[],"files":[]})",
       "!missing field `actions_job`"},
      {R"(["$A",)" + kPullIn + R"(,"","open",false,null,null,18446744073709551615,0,300,[)" + check_run + R"(],[],[)" + kComment +
           R"(],[)" + file + "," + file + "," + file + "]]",
       out},
  });
}

}  // namespace
}  // namespace github_records_test
}  // namespace marnox::protocol
