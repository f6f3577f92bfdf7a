// The company records a node reports: items and runs, threads and comments, the snapshot with
// its dispatcher, documents and ledger, usage and spend, and their enumerations; what each
// reads, refuses and writes back.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "marnox/protocol/company.hpp"
#include "../record_cases.hpp"

namespace marnox::protocol::company_records {
namespace {

using record_cases::check_cases;
using record_cases::RecordCase;
using namespace fixed_ids;

constexpr const char* kT = "2024-05-01T10:00:00Z";
// An item without its optional keys, and as it is written back.
const std::string kItemIn =
    R"({"number":7,"kind":"pull","title":"t","state":"open","labels":[],"author":"a","author_kind":"bot","in_progress":false,)"
    R"("blocked":true,"changes_requested":false,"comments":2,"created_at":"2024-05-01T12:00:00+02:00","updated_at":"2024-05-01T10:00:00Z",)"
    R"("html_url":"u"})";
const std::string kItem =
    R"({"number":7,"kind":"pull","title":"t","state":"open","labels":[],"author":"a","author_kind":"bot","role":null,"in_progress":false,)"
    R"("blocked":true,"changes_requested":false,"comments":2,"created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z",)"
    R"("html_url":"u","last_comment_kind":null,"last_comment_at":null,"pr":null})";
const std::string kPr =
    R"({"draft":false,"merged":false,"mergeable":null,"mergeable_state":null,"head_sha":"abc","head_ref":"h","base_ref":"main",)"
    R"("checks":"pending","additions":1,"deletions":2,"changed_files":3})";
const std::string kRun =
    R"({"id":9,"status":"completed","conclusion":null,"event":"push","display_title":"d","html_url":"u",)"
    R"("created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00.250Z"})";

// Replaces the first `from` in `text`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The object `text` with its closing brace replaced by `tail` (more members, then "}").
std::string plus(std::string text, const std::string& tail) {
  text.pop_back();
  return text + tail;
}

TEST(CompanyEnums, ReadTheirExactNames) {
  check_cases<CompanyItemKind>({
      {R"("pull")", R"("pull")"},
      {R"({"issue":null})", R"("issue")"},
      {R"({"pull":{}})", R"("pull")"},
      {R"("Pull")", "!unknown variant `Pull`, expected `issue` or `pull`"},
      {R"(" pull")", "!unknown variant ` pull`, expected `issue` or `pull`"},
      {R"("pulls")", "!unknown variant `pulls`, expected `issue` or `pull`"},
      {"0", "!invalid type: integer `0`, expected string or map"},
  });
  check_cases<CompanyItemState>({
      {R"({"closed":null})", R"("closed")"},
      {R"({"closed":{}})", R"("closed")"},
      {R"({"closed":1})", "!invalid type: integer `1`, expected unit"},
      {"{}", "!invalid value: map, expected map with a single key"},
      {R"({"open":null,"closed":null})", "!invalid value: map, expected map with a single key"},
  });
  check_cases<CompanyAuthorKind>({
      {R"("other")", R"("other")"},
      {R"("admin")", "!unknown variant `admin`, expected one of `owner`, `bot`, `other`"},
      {"null", "!invalid type: null, expected string or map"},
  });
  // The one catch-all: an outcome this client does not know is kept as "other".
  check_cases<CompanyDispatchOutcome>({
      {R"("ran")", R"("ran")"},
      {R"("queue_empty")", R"("queue_empty")"},
      {R"("cap_reached")", R"("cap_reached")"},
      {R"("same_item")", R"("same_item")"},
      {R"("failure")", R"("failure")"},
      {R"("paused")", R"("paused")"},
      {R"("other")", R"("other")"},
      {R"("rate_limited")", R"("other")"},
      {R"("Ran")", R"("other")"},
      {R"({"ran":null})", R"("ran")"},
      {R"({"brand_new":{}})", R"("other")"},
      {R"({"ran":null,"paused":null})", "!invalid value: map, expected map with a single key"},
      {R"({"ran":true})", "!invalid type: boolean `true`, expected unit"},
      {"0", "!invalid type: integer `0`, expected string or map"},
      {"null", "!invalid type: null, expected string or map"},
  });
  EXPECT_EQ(static_cast<int>(CompanyDispatchOutcome::Failure), 4);
  EXPECT_EQ(static_cast<int>(CompanyDispatchOutcome::Paused), 5);
  EXPECT_EQ(debug_text(CompanyDispatchOutcome::QueueEmpty), "QueueEmpty");
  EXPECT_EQ(debug_text(CompanyItemKind::Pull), "Pull");
}

TEST(CompanyItem, EighteenFieldsFourOptional) {
  const std::string full = with(with(with(with(kItem, R"("role":null)", R"("role":"dev")"), R"("last_comment_kind":null)",
                                          R"("last_comment_kind":"owner")"),
                                     R"("last_comment_at":null)", R"("last_comment_at":"2024-05-01T10:00:00.5Z")"),
                                R"("pr":null)", s(R"("pr":)", kPr));
  const std::string full_out = with(full, R"("2024-05-01T10:00:00.5Z")", R"("2024-05-01T10:00:00.500Z")");
  const std::vector<RecordCase> cases = {
      {kItemIn, kItem},
      {kItem, kItem},
      {full, full_out},
      {with(kItemIn, R"("number":7)", R"("node_id":"x","number":7)"), kItem},
      {R"([7,"pull","t","open",[],"a","bot",null,false,true,false,2,"2024-05-01T10:00:00Z","2024-05-01T10:00:00Z","u"])", kItem},
      {R"([7,"pull","t","open",[],"a","bot"])", "!invalid length 8, expected struct CompanyItem with 18 elements"},
      {with(kItemIn, R"("labels":[],)", ""), "!missing field `labels`"},
      {with(kItemIn, R"("labels":[])", R"("labels":null)"), "!invalid type: null, expected a sequence"},
      {with(kItemIn, R"("in_progress":false,)", ""), "!missing field `in_progress`"},
      {with(kItemIn, R"("author_kind":"bot")", R"("author_kind":null)"), "!invalid type: null, expected string or map"},
      {with(kItemIn, R"("kind":"pull")", R"("kind":"Issue")"), "!unknown variant `Issue`, expected `issue` or `pull`"},
      {with(kItemIn, R"("kind":"pull")", R"("kind":{"pull":null})"), kItem},
      {with(kItemIn, R"("author_kind":"bot")", R"("author_kind":"admin")"),
       "!unknown variant `admin`, expected one of `owner`, `bot`, `other`"},
      {with(kItemIn, R"("number":7)", R"("number":18446744073709551615)"),
       with(kItem, R"("number":7)", R"("number":18446744073709551615)")},
      {with(kItemIn, R"("number":7)", R"("number":-1)"), "!invalid value: integer `-1`, expected u64"},
      {with(kItemIn, R"("number":7)", R"("number":3.0)"), "!invalid type: floating point `3.0`, expected u64"},
      {with(kItemIn, R"("html_url":"u")", s(R"("html_url":"u","pr":)", with(kPr, R"("checks":"pending",)", ""))),
       "!missing field `checks`"},
      {with(kItemIn, R"("html_url":"u")", s(R"("html_url":"u","pr":)", with(kPr, R"("checks":"pending")", R"("checks":"neutral")"))),
       "!unknown variant `neutral`, expected one of `none`, `pending`, `success`, `failure`"},
      {"1", "!invalid type: integer `1`, expected struct CompanyItem"},
  };
  check_cases<CompanyItem>(cases);
  check_cases<CompanyItem>({{R"([7,"pull","t","open",[],"a","bot",null,false,true,false,2,"2024-05-01T10:00:00Z","2024-05-01T10:00:00Z","u",null,null,null,1])",
                             "!invalid length 19, expected 18 elements in sequence"}});
}

TEST(CompanyPrStateAndRun, ReadWithTheirOptionals) {
  check_cases<CompanyPrState>({
      {R"({"draft":false,"merged":false,"head_sha":"abc","head_ref":"h","base_ref":"main","checks":"pending","additions":1,"deletions":2,"changed_files":3})",
       kPr},
      {R"([false,false,null,null,"abc","h","main","pending",1,2,3])", kPr},
      {R"([false,false,null,null,"abc","h","main","pending",1,2])", "!invalid length 10, expected struct CompanyPrState with 11 elements"},
  });
  check_cases<CompanyRun>({
      {with(kRun, R"("conclusion":null,)", ""), kRun},
      {with(kRun, R"("conclusion":null)", R"("conclusion":"success")"), with(kRun, R"("conclusion":null)", R"("conclusion":"success")")},
      {with(kRun, R"("id":9)", R"("id":9,"id":9)"), "!duplicate field `id`"},
      {R"([9,"completed"])", "!invalid length 3, expected struct CompanyRun with 8 elements"},
      {R"([9,"s",null,"e","d","u","2024-05-01T10:00:00Z","2024-05-01T10:00:00Z",1])", "!invalid length 9, expected 8 elements in sequence"},
      {with(kRun, R"("created_at":"2024-05-01T10:00:00Z")", R"("created_at":"yesterday")"),
       "!invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
  });
}

const std::string kComment =
    R"({"id":1,"author":"me","author_kind":"owner","body":"b","created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z","html_url":"c"})";
const std::string kFile = R"({"filename":"f","status":"added","additions":1,"deletions":0,"previous_filename":null,"patch":null})";

TEST(CompanyThread, SixRequiredFieldsAndTheirComments) {
  const std::string thread = s(R"({"company_id":")", kA, R"(","item":)", kItem, R"(,"body":"","comments":[)", kComment,
                               R"(],"files":[)", kFile, R"(],"files_truncated":true})");
  check_cases<CompanyThread>({
      {thread, thread},
      {s(R"({"company_id":")", kA, R"(","item":)", kItemIn, R"(,"body":"x","comments":[],"files":[],"files_truncated":false,"extra":1})"),
       s(R"({"company_id":")", kA, R"(","item":)", kItem, R"(,"body":"x","comments":[],"files":[],"files_truncated":false})")},
      {with(thread, R"(,"files_truncated":true)", ""), "!missing field `files_truncated`"},
      {with(thread, R"("files_truncated":true)", R"("files_truncated":null)"), "!invalid type: null, expected a boolean"},
      {with(thread, s(R"("files":[)", kFile, "]"), R"("files":null)"), "!invalid type: null, expected a sequence"},
      {with(thread, s(R"("comments":[)", kComment), s(R"("comments":[)", kComment, ",", kComment, ",", with(kComment, R"("author":"me",)", ""))),
       "!missing field `author`"},
      {with(thread, R"("filename":"f",)", ""), "!missing field `filename`"},
      {s(R"([")", kA, R"(",)", kItem, R"(,"",[],[]])"), "!invalid length 5, expected struct CompanyThread with 6 elements"},
      {s(R"([")", kA, R"(",)", kItem, R"(,"",[],[],false,1])"), "!invalid length 7, expected 6 elements in sequence"},
      {"null", "!invalid type: null, expected struct CompanyThread"},
  });
  check_cases<CompanyComment>({
      {with(kComment, R"("created_at":"2024-05-01T10:00:00Z")", R"("created_at":"2024-05-01T12:00:00+02:00")"), kComment},
      {with(kComment, R"(,"html_url":"c")", ""), "!missing field `html_url`"},
      {with(kComment, R"("id":1)", R"("id":18446744073709551615)"), with(kComment, R"("id":1)", R"("id":18446744073709551615)")},
      {with(kComment, R"("id":1)", R"("id":-1)"), "!invalid value: integer `-1`, expected u64"},
      {with(kComment, R"("id":1)", R"("id":1.5)"), "!invalid type: floating point `1.5`, expected u64"},
      {with(kComment, R"("body":"b")", R"("body":"b","body":"c")"), "!duplicate field `body`"},
      {with(kComment, R"("author_kind":"owner")", R"("author_kind":"Owner")"),
       "!unknown variant `Owner`, expected one of `owner`, `bot`, `other`"},
      {R"([1,"me","owner","b","2024-05-01T10:00:00Z","2024-05-01T10:00:00Z"])", "!invalid length 6, expected struct CompanyComment with 7 elements"},
      {R"([1,"me","owner","b","2024-05-01T10:00:00Z","2024-05-01T10:00:00Z","c",8])", "!invalid length 8, expected 7 elements in sequence"},
  });
}

const std::string kAuth = R"({"token_set":true,"login":"acme-bot"})";
const std::string kSnapshotIn = s(R"({"company_id":")", kA, R"(","inbox":[],"ceo_threads":[],"pipeline":[],"runs":[],"auth":)", kAuth, "}");
const std::string kSnapshot = s(R"({"company_id":")", kA, R"(","inbox":[],"ceo_threads":[],"pipeline":[],"runs":[],"paused":null,"auth":)",
                                kAuth, R"(,"fetched_at":null,"rate":null,"last_error":null,"fast":false,"dispatcher":null})");

TEST(CompanySnapshot, ReadsWithTheDispatcherState) {
  const std::string status_in = R"({"tick_at":"2024-05-01T12:00:00+02:00","outcome":"cap_reached"})";
  const std::string status = R"({"tick_at":"2024-05-01T10:00:00Z","outcome":"cap_reached","detail":null,"picked":null,"runs_used":null,"runs_cap":null,"queue":[]})";
  const std::string busy_in =
      s(R"({"company_id":")", kA, R"(","inbox":[)", kItemIn, R"(],"ceo_threads":[],"pipeline":[],"runs":[)", kRun,
        R"(],"paused":true,"auth":{"token_set":false},"fetched_at":"2024-05-01T10:00:00Z","rate":{"limit":5000,"remaining":1,"reset_at":"2024-05-01T11:00:00Z"},)"
        R"("last_error":"e","fast":true,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"launched","detail":"d","picked":{"role":"dev"},)"
        R"("runs_used":1,"runs_cap":3,"queue":[{"number":4,"skip":"busy","x":0}]},"error":null}})");
  const std::string busy =
      s(R"({"company_id":")", kA, R"(","inbox":[)", kItem, R"(],"ceo_threads":[],"pipeline":[],"runs":[)", kRun,
        R"(],"paused":true,"auth":{"token_set":false,"login":null},"fetched_at":"2024-05-01T10:00:00Z","rate":{"limit":5000,"remaining":1,"reset_at":"2024-05-01T11:00:00Z"},)"
        R"("last_error":"e","fast":true,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"other","detail":"d","picked":{"role":"dev","number":null},)"
        R"("runs_used":1,"runs_cap":3,"queue":[{"number":4,"kind":null,"title":null,"role":null,"skip":"busy"}]},"error":null}})");
  check_cases<CompanySnapshot>({
      {kSnapshotIn, kSnapshot},
      {busy_in, busy},
      {plus(kSnapshotIn, R"(,"paused":null})"), kSnapshot},
      {plus(kSnapshotIn, R"(,"fast":null})"), "!invalid type: null, expected a boolean"},
      {with(kSnapshotIn, R"("inbox":[])", R"("inbox":null)"), "!invalid type: null, expected a sequence"},
      {with(kSnapshotIn, s(R"(,"auth":)", kAuth), ""), "!missing field `auth`"},
      {with(with(kSnapshotIn, R"("inbox":[],)", ""), R"("runs":[],)", ""), "!missing field `inbox`"},
      {plus(kSnapshotIn, R"(,"dispatcher":{}})"), with(kSnapshot, R"("dispatcher":null)", R"("dispatcher":{"status":null,"error":null})")},
      {plus(kSnapshotIn, s(R"(,"dispatcher":{"status":)", status_in, "}}")),
       with(kSnapshot, R"("dispatcher":null)", s(R"("dispatcher":{"status":)", status, R"(,"error":null})"))},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"outcome":"ran"}}})"), "!missing field `tick_at`"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z"}}})"), "!missing field `outcome`"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":null}}})"),
       "!invalid type: null, expected string or map"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":["2024-05-01T10:00:00Z","cap_reached"]}})"),
       with(kSnapshot, R"("dispatcher":null)", s(R"("dispatcher":{"status":)", status, R"(,"error":null})"))},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":["2024-05-01T10:00:00Z"]}})"),
       "!invalid length 1, expected struct CompanyDispatcherStatus with 7 elements"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"ran","picked":{"number":1}}}})"),
       "!missing field `role`"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"ran","queue":[{"kind":"issue"}]}}})"),
       "!missing field `number`"},
      {plus(kSnapshotIn, R"(,"dispatcher":{"status":{"tick_at":"2024-05-01T10:00:00Z","outcome":"ran","queue":[{"number":-4}]}}})"),
       "!invalid value: integer `-4`, expected u64"},
      {with(kSnapshotIn, R"("pipeline":[])", s(R"("pipeline":[)", kItemIn, ",", with(kItemIn, R"("kind":"pull")", R"("kind":"epic")"), "]")),
       "!unknown variant `epic`, expected `issue` or `pull`"},
      {with(kSnapshotIn, R"("inbox":[])", s(R"("inbox":[)", kItemIn, ",", with(kItemIn, R"("author":"a",)", ""), "]")),
       "!missing field `author`"},
      {s(R"([")", kA, R"(",[],[],[],[]])"), "!invalid length 6, expected struct CompanySnapshot with 12 elements"},
      {s(R"([")", kA, R"(",[],[],[],[],null,)", kAuth, "]"), kSnapshot},
      {"[]", "!invalid length 0, expected struct CompanySnapshot with 12 elements"},
      {"true", "!invalid type: boolean `true`, expected struct CompanySnapshot"},
  });
  check_cases<CompanyQueueItem>({{R"([4,"pull","t"])", R"({"number":4,"kind":"pull","title":"t","role":null,"skip":null})"},
                                 {"[]", "!invalid length 0, expected struct CompanyQueueItem with 5 elements"}});
  check_cases<CompanyDispatchPick>({{"[]", "!invalid length 0, expected struct CompanyDispatchPick with 2 elements"}});
}

TEST(CompanyDocs, DocumentsAndTheLedger) {
  const std::string minimal = s(R"({"company_id":")", kA, R"(","ledger":null,"plan":null,"roles":[],"ledger_data":null,"ledger_error":null})");
  const std::string doc = R"({"path":"ledger/2024-w18.md","body":"# w18","html_url":"https://h/l"})";
  const std::string full = s(R"({"company_id":")", kA, R"(","ledger":)", doc, R"(,"plan":)", doc, R"(,"roles":[)", doc,
                             R"(],"ledger_data":{"week":"2024-W18","updated":"Monday-ish","lines":[{"line":"app","revenue_usd":12.5,)"
                             R"("gateway_usd":-3.5,"notional_usd":0.1,"subscription_runs":18446744073709551615,"owner_decisions":2}]},"ledger_error":"bad row"})");
  check_cases<CompanyDocs>({
      {s(R"({"company_id":")", kA, R"("})"), minimal},
      {s(R"({"company_id":")", kA, R"(","ledger":null,"plan":null,"ledger_data":null,"ledger_error":null,"more":1})"), minimal},
      {full, full},
      {R"({"roles":[]})", "!missing field `company_id`"},
      {s(R"({"company_id":")", kA, R"(","roles":null})"), "!invalid type: null, expected a sequence"},
      {s(R"({"company_id":")", kA, R"(","roles":[)", doc, R"(,{"path":"p","body":"b"}]})"), "!missing field `html_url`"},
      {s(R"({"company_id":")", kA, R"(","plan":{"html_url":"u"}})"), "!missing field `path`"},
      {s(R"({"company_id":")", kA, R"(","ledger_data":{"week":"w"}})"),
       with(minimal, R"("ledger_data":null)", R"("ledger_data":{"week":"w","updated":null,"lines":[]})")},
      {s(R"({"company_id":")", kA, R"(","ledger_data":{"lines":[]}})"), "!missing field `week`"},
      {s(R"({"company_id":")", kA, R"(","ledger_data":{"week":"w","lines":[{"revenue_usd":1}]}})"), "!missing field `line`"},
      {s("[\"", kA, "\"]"), minimal},
      {"[]", "!invalid length 0, expected struct CompanyDocs with 6 elements"},
  });
  const std::string zero = R"({"line":"l","revenue_usd":0.0,"gateway_usd":0.0,"notional_usd":0.0,"subscription_runs":0,"owner_decisions":0})";
  check_cases<CompanyLedgerLine>({
      {R"({"line":"l"})", zero},
      {R"(["l"])", zero},
      {R"({"line":"l","revenue_usd":12})", with(zero, R"("revenue_usd":0.0)", R"("revenue_usd":12.0)")},
      {R"({"line":"l","revenue_usd":"12"})", "!invalid type: string \"12\", expected f64"},
      {R"({"line":"l","owner_decisions":-1})", "!invalid value: integer `-1`, expected u64"},
      {R"({"line":"l","owner_decisions":2.5})", "!invalid type: floating point `2.5`, expected u64"},
      {R"({"line":"l","subscription_runs":"1"})", "!invalid type: string \"1\", expected u64"},
      {"[]", "!invalid length 0, expected struct CompanyLedgerLine with 6 elements"},
      {R"(["l",0,0,0,0,0,0])", "!invalid length 7, expected 6 elements in sequence"},
  });
  check_cases<CompanyDoc>({{R"(["p","b"])", "!invalid length 2, expected struct CompanyDoc with 3 elements"}});
  check_cases<CompanyLedger>({{"[]", "!invalid length 0, expected struct CompanyLedger with 3 elements"}});
}

TEST(CompanyUsage, RolesRunsAndSpend) {
  const std::string window = R"({"runs":10,"metered_runs":2,"cost_usd":null,"failed_runs":1,"fallback_runs":0})";
  const std::string role = s(R"({"role":"dev","day":)", window, R"(,"week":)", window, R"(,"month":)", window, R"(,"last_run_at":null,"last_exit":null})");
  const std::string bare_run =
      R"({"ts":"2024-05-01T10:00:00Z","run":null,"role":"dev","issue":null,"tier":null,"model":null,"resolved_model":null,"exit":null,)"
      R"("fallback":false,"duration_s":null,"cost_usd":null,"input_tokens":null,"output_tokens":null,"cache_read_tokens":null,"turns":null})";
  const std::string minimal = s(R"({"company_id":")", kA, R"(","spend":null,"roles":[],"total":)", role, R"(,"recent":[],"warnings":[]})");
  const std::string in = s(R"({"company_id":")", kA, R"(","roles":[],"total":)", role, R"(,"recent":[]})");
  const std::string full_spend =
      R"({"updated":"not a date","window_since":"2024-04","window_until":"","global":12.0,"keys":[{"alias":"k","spend":3.0,"max_budget":null,"budget_reset_at":"soon"}],)"
      R"("models":[{"model":"m","spend":1.5}]})";
  check_cases<CompanyUsage>({
      {in, minimal},
      {plus(in, R"(,"spend":null,"extra":[1]})"), minimal},
      {plus(in, R"(,"spend":{}})"),
       with(minimal, R"("spend":null)", R"("spend":{"updated":null,"window_since":null,"window_until":null,"global":null,"keys":[],"models":[]})")},
      {plus(in, s(R"(,"spend":)", full_spend, "}")), with(minimal, R"("spend":null)", s(R"("spend":)", full_spend))},
      {plus(in, R"(,"spend":{"global":12,"keys":[{"alias":"k","spend":3}]}})"),
       with(minimal, R"("spend":null)",
            R"("spend":{"updated":null,"window_since":null,"window_until":null,"global":12.0,"keys":[{"alias":"k","spend":3.0,"max_budget":null,"budget_reset_at":null}],"models":[]})")},
      {plus(in, R"(,"spend":{"keys":[{"alias":"k"}]}})"), "!missing field `spend`"},
      {plus(in, R"(,"warnings":null})"), "!invalid type: null, expected a sequence"},
      {with(in, R"("roles":[],)", ""), "!missing field `roles`"},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T12:00:00+02:00","role":"dev"}])"),
       with(minimal, R"("recent":[])", s(R"("recent":[)", bare_run, "]"))},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T10:00:00Z","role":"dev"},{"role":"dev"}])"), "!missing field `ts`"},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T10:00:00Z"}])"), "!missing field `role`"},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T10:00:00Z","role":"dev","fallback":null}])"),
       "!invalid type: null, expected a boolean"},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T10:00:00Z","role":"dev","exit":9223372036854775808}])"),
       "!invalid value: integer `9223372036854775808`, expected i64"},
      {with(in, R"("recent":[])", R"("recent":[{"ts":"2024-05-01T10:00:00Z","role":"dev","exit":-2,"input_tokens":18446744073709551615,"duration_s":1}])"),
       with(minimal, R"("recent":[])",
            s(R"("recent":[)", with(with(with(bare_run, R"("exit":null)", R"("exit":-2)"), R"("input_tokens":null)", R"("input_tokens":18446744073709551615)"),
                                   R"("duration_s":null)", R"("duration_s":1.0)"), "]"))},
      {with(in, R"("last_run_at":null)", R"("last_run_at":"today")"),
       "!invalid value: string \"today\", expected an RFC 3339 formatted date and time string"},
      {with(in, R"("last_exit":null)", R"("last_exit":-1)"), with(minimal, R"("last_exit":null)", R"("last_exit":-1)")},
      {with(in, R"("runs":10,)", R"("runs":2.0,)"), "!invalid type: floating point `2.0`, expected u64"},
      {with(in, R"("runs":10,)", R"("runs":-1,)"), "!invalid value: integer `-1`, expected u64"},
      {with(in, R"("cost_usd":null)", R"("cost_usd":3)"), with(minimal, R"("cost_usd":null)", R"("cost_usd":3.0)")},
  });
  check_cases<CompanyUsageWindow>({
      {R"({"metered_runs":0,"fallback_runs":0})", "!missing field `runs`"},
      {"[10,2]", "!invalid length 3, expected struct CompanyUsageWindow with 5 elements"},
      {"[10,2,null,1,0,5]", "!invalid length 6, expected 5 elements in sequence"},
      {R"({"runs":18446744073709551615,"metered_runs":0,"failed_runs":0,"fallback_runs":0})",
       R"({"runs":18446744073709551615,"metered_runs":0,"cost_usd":null,"failed_runs":0,"fallback_runs":0})"},
  });
  check_cases<CompanySpend>({{"[]", R"({"updated":null,"window_since":null,"window_until":null,"global":null,"keys":[],"models":[]})"},
                             {R"([null,null,null,null,[],[],1])", "!invalid length 7, expected 6 elements in sequence"}});
  check_cases<CompanySpendModel>({{R"(["m"])", "!invalid length 1, expected struct CompanySpendModel with 2 elements"}});
  check_cases<CompanyRoleUsage>({{R"(["r"])", "!invalid length 1, expected struct CompanyRoleUsage with 6 elements"}});
  check_cases<CompanyUsageRun>({{R"(["2024-05-01T10:00:00Z",null])", "!invalid length 2, expected struct CompanyUsageRun with 15 elements"}});
}

TEST(CompanyUsage, AFloatThatIsNotFiniteIsWrittenAsNull) {
  CompanySpendModel m{"m", std::numeric_limits<double>::infinity()};
  EXPECT_EQ(to_json(m), R"({"model":"m","spend":null})");
}

}  // namespace
}  // namespace marnox::protocol::company_records
