// The Azure DevOps records as nodes send them and as the user interface hands them over:
// which keys are required, which take a default (and that null is no default), the widths
// of the numbers, the enumerations' texts, the positional form, and the text each record is
// written back as (every key, declaration order; the value form holds the same).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/azure_devops.hpp"

namespace marnox::protocol {
namespace azure_devops_records_test {
namespace {

using record_cases::check_cases_with_ids;
using record_cases::RecordCase;

const std::string kAccountOut = R"({"id":"$A","name":"n","host_node_id":"$B","base_url":"https://dev.azure.com",)"
                                R"("organizations":[],"poll_interval_secs":60,"merge_strategy":"squash",)"
                                R"("delete_source_branch":true,"pinned":[],"hidden":[]})";

std::string account_with(const std::string& member) {
  return R"({"id":"$A","name":"n","host_node_id":"$B",)" + member + "}";
}

TEST(AzureDevopsRecords, Account) {
  std::string poll0 = kAccountOut;
  poll0.replace(poll0.find("60"), 2, "0");
  std::string empty_url = kAccountOut;
  empty_url.replace(empty_url.find("https://dev.azure.com"), 21, "");
  std::string rebase = kAccountOut;
  rebase.replace(rebase.find("\"squash\""), 8, "\"rebase\"");
  const std::vector<RecordCase> both = {
      {R"({"id":"$A","name":"n","host_node_id":"$B"})", kAccountOut},
      {R"({"host_node_id":"{0A1B2C3D-4E5F-4A6B-9C7D-8E9FA0B1C2D3}","extra":{"x":[1]},"name":"n","id":"urn:uuid:$A"})",
       kAccountOut},
      {R"({"id":"6f1c2d3e4a5b4c6d8e7f0123456789ab","name":"n","host_node_id":"$B"})", kAccountOut},
      {R"({"id":"$A"})", "!missing field `name`"},
      {R"({"name":"n"})", "!missing field `id`"},
      {R"({"id":"$A","name":"n","hostNodeId":"$B"})", "!missing field `host_node_id`"},
      {R"({"id":7,"name":"n","host_node_id":"$B"})", "!invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"id":"42","name":"n","host_node_id":"$B"})", "!UUID parsing failed: "},
      {account_with(R"("poll_interval_secs":0)"), poll0},
      {account_with(R"("poll_interval_secs":4294967296)"), "!invalid value: integer `4294967296`, expected u32"},
      {account_with(R"("poll_interval_secs":-1)"), "!invalid value: integer `-1`, expected u32"},
      {account_with(R"("poll_interval_secs":1.5)"), "!invalid type: floating point `1.5`, expected u32"},
      {account_with(R"("poll_interval_secs":null)"), "!invalid type: null, expected u32"},
      {account_with(R"("base_url":null)"), "!invalid type: null, expected a string"},
      {account_with(R"("base_url":"")"), empty_url},
      {account_with(R"("organizations":null)"), "!invalid type: null, expected a sequence"},
      {account_with(R"("merge_strategy":"Squash")"),
       "!unknown variant `Squash`, expected one of `no_fast_forward`, `squash`, `rebase`, `rebase_merge`"},
      {account_with(R"("merge_strategy":{"rebase":null})"), rebase},
      {account_with(R"("merge_strategy":5)"), "!invalid type: integer `5`, expected string or map"},
      {account_with(R"("merge_strategy":{"rebase":null,"squash":null})"),
       "!invalid value: map, expected map with a single key"},
      {account_with(R"("delete_source_branch":null)"), "!invalid type: null, expected a boolean"},
      {R"(["$A","n","$B"])", kAccountOut},
      {R"(["$A","n"])", "!invalid length 2, expected struct AzureDevopsAccountConfig with 10 elements"},
      {R"("$A")", "!invalid type: string \"$A\", expected struct AzureDevopsAccountConfig"},
      {R"({"id":"$A","name":"n","host_node_id":"$B","base_url":"u","organizations":["o1","o2"],)"
       R"("poll_interval_secs":30,"merge_strategy":"rebase_merge","delete_source_branch":false,"pinned":["k"],"hidden":["h"]})",
       R"({"id":"$A","name":"n","host_node_id":"$B","base_url":"u","organizations":["o1","o2"],)"
       R"("poll_interval_secs":30,"merge_strategy":"rebase_merge","delete_source_branch":false,"pinned":["k"],"hidden":["h"]})"},
  };
  check_cases_with_ids<AzureDevopsAccountConfig>(both);
  check_cases_with_ids<AzureDevopsAccountConfig>(both, true);
  const std::string eleven = R"(["$A","n","$B","u",[],60,"squash",true,[],[],"surplus"])";
  // A node's list is read strictly; the page's parse of an argument has already merged a
  // repeated key into its last value.
  check_cases_with_ids<AzureDevopsAccountConfig>({
      {R"({"id":"$A","name":"n","name":"m","host_node_id":"$B"})", "!duplicate field `name`"},
      {eleven, "!invalid length 11, expected 10 elements in sequence"},
      {account_with(R"("merge_strategy":{"rebase":{}})"), rebase},
  });
  check_cases_with_ids<AzureDevopsAccountConfig>({{eleven, "!invalid length 11, expected fewer elements in array"},
                                                  {account_with(R"("merge_strategy":{"rebase":{}})"), "!invalid type: map, expected unit"}},
                                                 true);
}

TEST(AzureDevopsRecords, CredentialState) {
  const std::string none = R"({"token_set":false,"source":null,"display_name":null,"unique_name":null,"user_ids":[]})";
  check_cases_with_ids<AzureDevopsAuth>({
      {R"({"token_set":false})", none},
      {R"({"token_set":false,"source":null})", none},
      {R"([false])", none},
      {R"({})", "!missing field `token_set`"},
      {R"([])", "!invalid length 0, expected struct AzureDevopsAuth with 5 elements"},
      {R"({"token_set":true,"source":"PAT"})", "!unknown variant `PAT`, expected `pat` or `az_cli`"},
      {R"({"token_set":true,"user_ids":null})", "!invalid type: null, expected a sequence"},
      {R"({"token_set":"true"})", "!invalid type: string \"true\", expected a boolean"},
      {R"({"user_ids":["u1","u2"],"unique_name":"ann@x","display_name":"Ann","source":"az_cli","token_set":true})",
       R"({"token_set":true,"source":"az_cli","display_name":"Ann","unique_name":"ann@x","user_ids":["u1","u2"]})"},
      {R"([true,"pat","Ann"])", R"({"token_set":true,"source":"pat","display_name":"Ann","unique_name":null,"user_ids":[]})"},
  });
}

const std::string kRepoMin = R"("key":"o/p/r","id":"rid","org":"o","project":"p","name":"r")";

TEST(AzureDevopsRecords, Repository) {
  const std::string out = R"({"key":"o/p/r","id":"rid","org":"o","project":"p","name":"r","default_branch":null,)"
                          R"("disabled":false,"open_pulls":3,"default_checks":"none","last_activity":null,"web_url":"w"})";
  check_cases_with_ids<AzureDevopsRepo>({
      {"{" + kRepoMin + R"(,"open_pulls":3,"web_url":"w"})", out},
      {R"(["o/p/r","rid","o","p","r",null,false,3,"none",null,"w"])", out},
      {R"(["o/p/r","rid","o","p","r",null,false,3,"none",null])", "!invalid length 10, expected struct AzureDevopsRepo with 11 elements"},
      {R"(["o/p/r","rid","o","p","r"])", "!invalid length 7, expected struct AzureDevopsRepo with 11 elements"},
      {R"(["o/p/r","rid","o","p","r",null,false,3,"none",null,"w",1])", "!invalid length 12, expected 11 elements in sequence"},
      {"{" + kRepoMin + R"(,"open_pulls":3})", "!missing field `web_url`"},
      {"{" + kRepoMin + R"(,"open_pulls":"3","web_url":"w"})", "!invalid type: string \"3\", expected u64"},
      {"{" + kRepoMin + R"(,"open_pulls":3,"web_url":"w","default_checks":"passing"})",
       "!unknown variant `passing`, expected one of `none`, `pending`, `success`, `failure`"},
      {"{" + kRepoMin + R"(,"open_pulls":3,"web_url":"w","disabled":null})", "!invalid type: null, expected a boolean"},
      {"{" + kRepoMin + R"(,"open_pulls":3,"web_url":"w","default_branch":"main","disabled":true,)"
                        R"("default_checks":"failure","last_activity":"2026-05-01T10:00:00+02:00"})",
       R"({"key":"o/p/r","id":"rid","org":"o","project":"p","name":"r","default_branch":"main",)"
       R"("disabled":true,"open_pulls":3,"default_checks":"failure","last_activity":"2026-05-01T08:00:00Z","web_url":"w"})"},
      {"5", "!invalid type: integer `5`, expected struct AzureDevopsRepo"},
  });
}

const std::string kPullMin = R"("repo":"o/p/r","id":7,"title":"T","author":"Ann","author_id":"a1","draft":false,)"
                             R"("created_at":"2026-01-02T03:04:05Z","source_branch":"refs/heads/f","target_branch":"refs/heads/main")";
const std::string kPullOut = "{" + kPullMin +
                             R"(,"source_commit":null,"merge_status":null,"labels":[],"reviewers":[],"checks":"none",)"
                             R"("auto_complete":false,"web_url":"w"})";

TEST(AzureDevopsRecords, PullRequestsAndReviewers) {
  std::string max_id = kPullOut;
  max_id.replace(max_id.find("\"id\":7"), 6, "\"id\":18446744073709551615");
  check_cases_with_ids<AzureDevopsPull>({
      {"{" + kPullMin + R"(,"web_url":"w"})", kPullOut},
      {"{" + kPullMin + R"(,"web_url":"w","reviewers":[],"source_commit":null,"x":[{}]})", kPullOut},
      {R"({"repo":"o/p/r","id":18446744073709551615,"title":"T","author":"Ann","author_id":"a1","draft":false,)"
       R"("created_at":"2026-01-02T03:04:05Z","source_branch":"refs/heads/f","target_branch":"refs/heads/main","web_url":"w"})",
       max_id},
      {"{" + kPullMin + R"(,"web_url":"w","labels":null})", "!invalid type: null, expected a sequence"},
      {"{" + kPullMin + "}", "!missing field `web_url`"},
      {R"({"repo":"o/p/r","id":7,"title":"T","author":"Ann","author_id":"a1","created_at":"2026-01-02T03:04:05Z",)"
       R"("source_branch":"f","target_branch":"m","web_url":"w"})",
       "!missing field `draft`"},
      {"{" + kPullMin + R"(,"web_url":"w","id":8})", "!duplicate field `id`"},
      {R"(["o/p/r",7,"T","Ann","a1",false,"2026-01-02T03:04:05Z","refs/heads/f","refs/heads/main",null,null,[],[],"none",false])",
       "!invalid length 15, expected struct AzureDevopsPull with 16 elements"},
      {R"(["o/p/r",7,"T","Ann","a1",false,"2026-01-02T03:04:05Z","refs/heads/f","refs/heads/main",null,null,[],[],"none",false,"w"])",
       kPullOut},
      {R"(["o/p/r",7,"T","Ann","a1",false,"2026-01-02T03:04:05Z","refs/heads/f","refs/heads/main",null,null,[],[],"none",false,"w",0])",
       "!invalid length 17, expected 16 elements in sequence"},
  });
  // Out of range, a fraction, or a time the date parser refuses (the wording is the reader's).
  auto pull = [](const std::string& id, const std::string& created) {
    return R"({"repo":"o/p/r","id":)" + id + R"(,"title":"T","author":"Ann","author_id":"a1","draft":false,"created_at":)" +
           created + R"(,"source_branch":"f","target_branch":"m","web_url":"w"})";
  };
  EXPECT_TRUE(from_json<AzureDevopsPull>(pull("0", "\"2026-01-02T03:04:05Z\"")).has_value());
  for (const std::string& in : {pull("-1", "\"2026-01-02T03:04:05Z\""), pull("1.5", "\"2026-01-02T03:04:05Z\""),
                                pull("7", "\"yesterday\""), pull("7", "null")})
    EXPECT_FALSE(from_json<AzureDevopsPull>(in).has_value()) << in;
  const std::string reviewer = R"({"id":"r1","display_name":"Bo","unique_name":null,"vote":"no_vote","is_required":false,"is_container":false})";
  check_cases_with_ids<AzureDevopsReviewer>({
      {R"({"id":"r1","display_name":"Bo","vote":"no_vote"})", reviewer},
      {R"(["r1","Bo",null,"no_vote"])", reviewer},
      {R"({"id":"r1","display_name":"Bo","vote":{"approved":null},"is_required":true,"is_container":true,"unique_name":"bo@x"})",
       R"({"id":"r1","display_name":"Bo","unique_name":"bo@x","vote":"approved","is_required":true,"is_container":true})"},
      {R"({"id":"r1","display_name":"Bo","vote":"Approved"})",
       "!unknown variant `Approved`, expected one of `approved`, `approved_with_suggestions`, `no_vote`, `waiting_for_author`, `rejected`"},
      {R"({"id":"r1","display_name":"Bo","vote":10})", "!invalid type: integer `10`, expected string or map"},
      {R"({"id":"r1","display_name":"Bo","vote":null})", "!invalid type: null, expected string or map"},
      {R"({"id":"r1","display_name":"Bo"})", "!missing field `vote`"},
  });
  check_cases_with_ids<AzureDevopsPolicy>({
      {R"({"name":"Build","status":"approved","is_blocking":true})",
       R"({"name":"Build","status":"approved","is_blocking":true,"build_id":null,"web_url":null})"},
      {R"(["Build","queued",false])", R"({"name":"Build","status":"queued","is_blocking":false,"build_id":null,"web_url":null})"},
      {R"({"name":"Build","status":"s","is_blocking":true,"build_id":12,"web_url":"w"})",
       R"({"name":"Build","status":"s","is_blocking":true,"build_id":12,"web_url":"w"})"},
      {R"({"name":"Build","status":"s"})", "!missing field `is_blocking`"},
  });
}

const std::string kBuildMin = R"("project":"o/p","id":12,"build_number":"20260102.1","definition_id":3,"definition_name":"ci",)"
                              R"("status":"inProgress","source_branch":"refs/heads/main","reason":"manual")";
const std::string kBuildOut = R"({"project":"o/p","repo":null,"id":12,"build_number":"20260102.1","definition_id":3,)"
                              R"("definition_name":"ci","status":"inProgress","result":null,"source_branch":"refs/heads/main",)"
                              R"("source_version":null,"reason":"manual","requested_for":null,"requested_for_id":null,"pull_id":null,)"
                              R"("queued_at":"2026-01-02T03:04:05Z","started_at":null,"finished_at":null,"web_url":"w"})";
const std::string kItemMin = R"("org":"o","project":"p","id":42,"title":"Fix","work_item_type":"Bug","state":"New",)"
                             R"("created_at":"2026-01-02T03:04:05Z","changed_at":"2026-01-03T03:04:05Z","web_url":"w")";
const std::string kItemOut = R"({"org":"o","project":"p","id":42,"title":"Fix","work_item_type":"Bug","state":"New",)"
                             R"("assigned_to":null,"priority":null,"tags":[],"iteration_path":null,)"
                             R"("created_at":"2026-01-02T03:04:05Z","changed_at":"2026-01-03T03:04:05Z","web_url":"w"})";

TEST(AzureDevopsRecords, BuildsWorkItemsAndLinks) {
  check_cases_with_ids<AzureDevopsBuild>({
      {"{" + kBuildMin + R"(,"queued_at":"2026-01-02T03:04:05Z","web_url":"w"})", kBuildOut},
      {"{" + kBuildMin + R"(,"queued_at":"2026-01-02T03:04:05Z","web_url":"w","result":null,"started_at":null,"finished_at":null})",
       kBuildOut},
      {"{" + kBuildMin + R"(,"web_url":"w"})", "!missing field `queued_at`"},
      {"{" + kBuildMin + R"(,"queued_at":"2026-01-02T03:04:05.5+00:00","web_url":"w","pull_id":18446744073709551615,)"
                         R"("started_at":"2026-01-02T03:04:05.000001Z","finished_at":"2026-01-02T03:04:05.000000001Z"})",
       R"({"project":"o/p","repo":null,"id":12,"build_number":"20260102.1","definition_id":3,)"
       R"("definition_name":"ci","status":"inProgress","result":null,"source_branch":"refs/heads/main",)"
       R"("source_version":null,"reason":"manual","requested_for":null,"requested_for_id":null,"pull_id":18446744073709551615,)"
       R"("queued_at":"2026-01-02T03:04:05.500Z","started_at":"2026-01-02T03:04:05.000001Z",)"
       R"("finished_at":"2026-01-02T03:04:05.000000001Z","web_url":"w"})"},
      {R"({"project":"o/p","id":12,"build_number":20260102})", "!invalid type: integer `20260102`, expected a string"},
      {"{" + kBuildMin + R"(,"queued_at":"2026-01-02T03:04:05Z","web_url":"w","id":13})", "!duplicate field `id`"},
  });
  std::string p_max = kItemOut;
  p_max.replace(p_max.find("\"priority\":null"), 15, "\"priority\":4294967295");
  check_cases_with_ids<AzureDevopsWorkItem>({
      {"{" + kItemMin + "}", kItemOut},
      {"{" + kItemMin + R"(,"priority":4294967295})", p_max},
      {"{" + kItemMin + R"(,"priority":4294967296})", "!invalid value: integer `4294967296`, expected u32"},
      {R"({"org":"o","project":"p","id":"42","title":"Fix","work_item_type":"Bug","state":"New",)"
       R"("created_at":"2026-01-02T03:04:05Z","changed_at":"2026-01-03T03:04:05Z","web_url":"w"})",
       "!invalid type: string \"42\", expected u64"},
      {"{" + kItemMin + R"(,"tags":null})", "!invalid type: null, expected a sequence"},
      {R"(["o","p",42,"Fix","Bug","New",null,null,[],null,"2026-01-02T03:04:05Z","2026-01-03T03:04:05Z","w"])", kItemOut},
  });
  check_cases_with_ids<AzureDevopsLinkedPull>({
      {R"({"repo":"o/p/r","id":9})", R"({"repo":"o/p/r","id":9})"},
      {R"({"repo":"o/p/r"})", "!missing field `id`"},
      {R"(["o/p/r"])", "!invalid length 1, expected struct AzureDevopsLinkedPull with 2 elements"},
  });
}

const std::string kAuthIn = R"({"token_set":true,"source":"pat"})";
const std::string kAuthOut = R"({"token_set":true,"source":"pat","display_name":null,"unique_name":null,"user_ids":[]})";

TEST(AzureDevopsRecords, Snapshot) {
  const std::string empty = R"({"account_id":"$A","auth":)" + kAuthOut +
                            R"(,"organizations":[],"repos":[],"pulls":[],"builds":[],"work_items":[],"fetched_at":null,"last_error":null,"fast":false})";
  check_cases_with_ids<AzureDevopsSnapshot>({
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"repos":[],"pulls":[]})", empty},
      {R"(["$A",)" + kAuthIn + R"(,[],[],[]])", empty},
      {R"(["$A",)" + kAuthIn + R"(,[],[]])", "!invalid length 4, expected struct AzureDevopsSnapshot with 10 elements"},
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"pulls":[]})", "!missing field `repos`"},
      {R"({"auth":)" + kAuthIn + R"(,"pulls":[]})", "!missing field `account_id`"},
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"repos":[],"pulls":[],"builds":null})", "!invalid type: null, expected a sequence"},
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"repos":[],"pulls":[],"fast":null})", "!invalid type: null, expected a boolean"},
      // One faulty record deep inside fails the whole snapshot.
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"repos":[],"pulls":[{)" + kPullMin + R"(,"web_url":"w","reviewers":[{"id":"r"}]}]})",
       "!missing field `display_name`"},
      {R"({"account_id":"$A","auth":)" + kAuthIn + R"(,"organizations":["o"],"repos":[{)" + kRepoMin +
           R"(,"open_pulls":0,"web_url":"w"}],"pulls":[{)" + kPullMin + R"(,"web_url":"w"}],"builds":[{)" + kBuildMin +
           R"(,"queued_at":"2026-01-02T03:04:05Z","web_url":"w"}],"work_items":[{)" + kItemMin +
           R"(}],"fetched_at":"2026-01-02T05:04:05+02:00","last_error":"rate limited","fast":true})",
       R"({"account_id":"$A","auth":)" + kAuthOut + R"(,"organizations":["o"],"repos":[{)" + kRepoMin +
           R"(,"default_branch":null,"disabled":false,"open_pulls":0,"default_checks":"none","last_activity":null,"web_url":"w"}],)"
           R"("pulls":[)" + kPullOut + R"(],"builds":[)" + kBuildOut + R"(],"work_items":[)" + kItemOut +
           R"(],"fetched_at":"2026-01-02T03:04:05Z","last_error":"rate limited","fast":true})"},
  });
}

const std::string kComment = R"({"id":1,"author":"Ann","content":"hi","published_at":"2026-01-02T03:04:05Z","comment_type":"text"})";

TEST(AzureDevopsRecords, Details) {
  check_cases_with_ids<AzureDevopsComment>({
      {kComment, kComment},
      {R"([1,"Ann","hi","2026-01-02T03:04:05Z","text"])", kComment},
      {R"({"id":1})", "!missing field `author`"},
      {R"([1,"Ann"])", "!invalid length 2, expected struct AzureDevopsComment with 5 elements"},
      {R"([1,"Ann","hi","2026-01-02T03:04:05Z","text",0])", "!invalid length 6, expected 5 elements in sequence"},
  });
  check_cases_with_ids<AzureDevopsThread>({
      {R"({"id":7,"comments":[]})", R"({"id":7,"status":null,"file_path":null,"line":null,"comments":[]})"},
      {R"({"id":7,"line":null,"comments":[)" + kComment + "]}",
       R"({"id":7,"status":null,"file_path":null,"line":null,"comments":[)" + kComment + "]}"},
      {R"({"id":7,"status":"active","file_path":"/a.cc","line":12,"comments":[]})",
       R"({"id":7,"status":"active","file_path":"/a.cc","line":12,"comments":[]})"},
      {R"({"id":7,"line":"12","comments":[]})", "!invalid type: string \"12\", expected u64"},
      {R"({"id":7,"status":null,"status":null,"comments":[]})", "!duplicate field `status`"},
      {R"({"id":7})", "!missing field `comments`"},
      {R"([7])", "!invalid length 4, expected struct AzureDevopsThread with 5 elements"},
  });
  const std::string pull_min = R"("account_id":"$A","pull":)" + kPullOut + R"(,"status":"active","policies":[],"threads":[],"files":[])";
  check_cases_with_ids<AzureDevopsPullDetail>({
      {"{" + pull_min + "}",
       R"({"account_id":"$A","pull":)" + kPullOut +
           R"(,"description":"","status":"active","policies":[],"threads":[],"files":[],"files_truncated":false,"work_item_ids":[]})"},
      {"{" + pull_min + R"(,"files_truncated":null})", "!invalid type: null, expected a boolean"},
      {"{" + pull_min + R"(,"description":null})", "!invalid type: null, expected a string"},
      {R"({"account_id":"$A","pull":)" + kPullOut + R"(,"status":"active","policies":[],"files":[]})", "!missing field `threads`"},
      {R"({"account_id":"$A","pull":)" + kPullOut + R"(,"status":"active","threads":[],"files":[]})", "!missing field `policies`"},
      {R"({"account_id":"$A","pull":)" + kPullOut + R"(,"status":"active","policies":[],"threads":[]})", "!missing field `files`"},
      {"{" + pull_min + R"(,"account_id":"x"})", "!duplicate field `account_id`"},
      {R"({"account_id":"x","pull":)" + kPullOut + R"(,"status":"s","policies":[],"threads":[],"files":[]})", "!UUID parsing failed: "},
      // One malformed comment inside one thread loses the whole detail.
      {R"({"account_id":"$A","pull":)" + kPullOut + R"(,"status":"s","policies":[],"threads":[{"id":1,"comments":[{"id":1}]}],"files":[]})",
       "!missing field `author`"},
      {R"({"account_id":"$A","pull":)" + kPullOut +
           R"(,"description":"d","status":"s","policies":[],"threads":[],"files":[{"filename":"a","status":"added","additions":1,"deletions":0}],)"
           R"("files_truncated":true,"work_item_ids":[4,5]})",
       R"({"account_id":"$A","pull":)" + kPullOut +
           R"(,"description":"d","status":"s","policies":[],"threads":[],"files":[{"filename":"a","status":"added","additions":1,"deletions":0,)"
           R"("previous_filename":null,"patch":null}],"files_truncated":true,"work_item_ids":[4,5]})"},
      {"{" + pull_min + R"(,"work_item_ids":["4"]})", "!invalid type: string \"4\", expected u64"},
  });
  const std::string rec_out = R"({"id":"r","parent_id":null,"record_type":"Task","name":"build","state":"completed","result":null,)"
                              R"("log_id":null,"started_at":null,"finished_at":null,"error_count":0,"issues":[]})";
  check_cases_with_ids<AzureDevopsTimelineRecord>({
      {R"({"id":"r","record_type":"Task","name":"build","state":"completed"})", rec_out},
      {R"({"id":"r","record_type":"Task","name":"build","state":"completed","log_id":null})", rec_out},
      {R"({"id":"r","record_type":"Task","name":"build","state":"completed","error_count":1.5})",
       "!invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"r","record_type":"Task","name":"build","state":"completed","error_count":-1})",
       "!invalid value: integer `-1`, expected u64"},
      {R"({"id":"r","record_type":"Task","name":"build","state":"completed","issues":null})",
       "!invalid type: null, expected a sequence"},
  });
  check_cases_with_ids<AzureDevopsBuildDetail>({
      {R"({"account_id":"$A","build":)" + kBuildOut + R"(,"records":[]})", R"({"account_id":"$A","build":)" + kBuildOut + R"(,"records":[]})"},
      {R"({"account_id":"$A","build":)" + kBuildOut + "}", "!missing field `records`"},
  });
  check_cases_with_ids<AzureDevopsWorkItemDetail>({
      {R"({"account_id":"$A","work_item":)" + kItemOut + R"(,"comments":[]})",
       R"({"account_id":"$A","work_item":)" + kItemOut +
           R"(,"description_html":"","details_html":"","comments":[],"allowed_states":[],"pull_requests":[]})"},
      {R"({"account_id":"$A","work_item":)" + kItemOut + "}", "!missing field `comments`"},
      {R"({"account_id":"$A","work_item":)" + kItemOut + R"(,"comments":[],"details_html":null})", "!invalid type: null, expected a string"},
      {R"({"account_id":"$A","work_item":)" + kItemOut + R"(,"comments":[],"pull_requests":[{"repo":"r"}]})", "!missing field `id`"},
  });
}

// Actions come from the user interface: read as command arguments.
TEST(AzureDevopsRecords, PullRequestActions) {
  const std::string kinds =
      "one of `vote`, `comment`, `reply`, `set_thread_status`, `complete`, `set_auto_complete`, `abandon`, `reactivate`, "
      "`mark_ready`, `requeue_checks`";
  check_cases_with_ids<AzureDevopsPullAction>(
      {
          {R"({"kind":"complete"})", R"({"kind":"complete","strategy":null,"delete_source_branch":null,"transition_work_items":false})"},
          {R"(["complete"])", R"({"kind":"complete","strategy":null,"delete_source_branch":null,"transition_work_items":false})"},
          {R"({"transition_work_items":true,"strategy":"rebase","kind":"complete","delete_source_branch":false})",
           R"({"kind":"complete","strategy":"rebase","delete_source_branch":false,"transition_work_items":true})"},
          {R"({"kind":"complete","strategy":null})",
           R"({"kind":"complete","strategy":null,"delete_source_branch":null,"transition_work_items":false})"},
          {R"({"kind":"complete","transition_work_items":null})", "!invalid type: null, expected a boolean"},
          {R"({"kind":"complete","strategy":"Squash"})",
           "!unknown variant `Squash`, expected one of `no_fast_forward`, `squash`, `rebase`, `rebase_merge`"},
          {R"({"kind":"set_auto_complete","enabled":false,"strategy":null,"delete_source_branch":null})",
           R"({"kind":"set_auto_complete","enabled":false,"strategy":null,"delete_source_branch":null})"},
          {R"({"kind":"set_auto_complete","strategy":"squash"})", "!missing field `enabled`"},
          {R"({"kind":"vote","vote":"waiting_for_author"})", R"({"kind":"vote","vote":"waiting_for_author"})"},
          {R"({"kind":"vote"})", "!missing field `vote`"},
          {R"({"kind":"vote","vote":"Approved"})",
           "!unknown variant `Approved`, expected one of `approved`, `approved_with_suggestions`, `no_vote`, `waiting_for_author`, `rejected`"},
          {R"({"kind":"vote","vote":10})", "!invalid type: integer `10`, expected string or map"},
          {R"({"kind":"reply","thread_id":18446744073709551615,"body":""})",
           R"({"kind":"reply","thread_id":18446744073709551615,"body":""})"},
          {R"({"kind":"reply","body":"b"})", "!missing field `thread_id`"},
          {R"({"kind":"reply","thread_id":-1,"body":"b"})", "!invalid value: integer `-1`, expected u64"},
          {R"({"kind":"reply","thread_id":1.5,"body":"b"})", "!invalid type: floating point `1.5`, expected u64"},
          {R"({"kind":"reply","thread_id":null,"body":"b"})", "!invalid type: null, expected u64"},
          {R"(["reply",7,"text"])", R"({"kind":"reply","thread_id":7,"body":"text"})"},
          {R"(["set_thread_status",7])",
           "!invalid length 1, expected struct variant AzureDevopsPullAction::SetThreadStatus with 2 elements"},
          {R"({"kind":"set_thread_status","thread_id":7,"status":"fixed"})",
           R"({"kind":"set_thread_status","thread_id":7,"status":"fixed"})"},
          {R"(["comment","a","b"])", "!invalid length 2, expected 1 element in sequence"},
          {R"(["vote"])", "!invalid length 0, expected struct variant AzureDevopsPullAction::Vote with 1 element"},
          {R"({"kind":"abandon","comment":"bye","body":{"x":1}})", R"({"kind":"abandon"})"},
          {R"(["abandon",1])", "!invalid length 1, expected 0 elements in sequence"},
          {R"({"kind":"mark_ready"})", R"({"kind":"mark_ready"})"},
          {R"({"kind":"Abandon"})", "!unknown variant `Abandon`, expected " + kinds},
          {R"({"type":"abandon"})", "!missing field `kind`"},
          {R"([])", "!missing field `kind`"},
          {R"({"kind":6})", "!invalid type: integer `6`, expected variant identifier"},
          {R"(["abandon"])", R"({"kind":"abandon"})"},
          {R"("abandon")", "!invalid type: string \"abandon\", expected internally tagged enum AzureDevopsPullAction"},
      },
      true);
}

TEST(AzureDevopsRecords, BuildAndWorkItemActions) {
  check_cases_with_ids<AzureDevopsBuildAction>(
      {
          {R"({"kind":"rerun","build_id":5})", R"({"kind":"rerun"})"},
          {R"({"kind":"retry_failed"})", R"({"kind":"retry_failed"})"},
          {R"(["cancel"])", R"({"kind":"cancel"})"},
          {R"({"kind":"comment","body":"b"})", "!unknown variant `comment`, expected one of `retry_failed`, `rerun`, `cancel`"},
          {R"(5)", "!invalid type: integer `5`, expected internally tagged enum AzureDevopsBuildAction"},
      },
      true);
  check_cases_with_ids<AzureDevopsWorkItemAction>(
      {
          {R"({"kind":"set_state","state":""})", R"({"kind":"set_state","state":""})"},
          {R"({"kind":"comment","body":"see PR"})", R"({"kind":"comment","body":"see PR"})"},
          {R"({"kind":"assign_me","state":"x"})", R"({"kind":"assign_me"})"},
          {R"({"kind":"set_state"})", "!missing field `state`"},
          {R"(["set_state"])", "!invalid length 0, expected struct variant AzureDevopsWorkItemAction::SetState with 1 element"},
          {R"({"kind":"vote","vote":"approved"})", "!unknown variant `vote`, expected one of `comment`, `set_state`, `assign_me`"},
          {R"(null)", "!invalid type: null, expected internally tagged enum AzureDevopsWorkItemAction"},
      },
      true);
}

}  // namespace
}  // namespace azure_devops_records_test
}  // namespace marnox::protocol
