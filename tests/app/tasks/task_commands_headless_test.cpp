// The task and report commands through marnox-headless against the simulated node: the exact
// request of each, defaults and the three-state update fields, the order of failures, the
// events the answers become, and the info line each task command logs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

#include "../route_expectations.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/protocol/codec_types.hpp"

using marnox::testsupport::LinkedHost;
namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kT = marnox::testsupport::node_ids::kA;
constexpr const char* kO = marnox::testsupport::node_ids::kB;

using marnox::testsupport::uuid_error;
std::string q(const char* id) { return std::string("\"") + id + "\""; }

const json::object kExec{{"kind", "shell"}, {"command_line", "make"}};
const json::object kOnce{{"type", "one_shot"}};
const std::string kNull11 =
    R"("name":null,"executor":null,"working_dir":null,"schedule":null,)";

TEST(TaskHeadless, EachCommandSendsItsFrame) {
  LinkedHost l;
  l.connect();
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"list_tasks", {}, R"({"type":"list_tasks"})"},
      {"list_task_runs", {{"taskId", marnox::testsupport::node_ids::kAUpper}}, "{\"type\":\"list_task_runs\",\"task_id\":" + q(kT) + ",\"node_id\":null}"},
      {"delete_task", {{"taskId", kT}, {"nodeId", ""}}, "{\"type\":\"delete_task\",\"task_id\":" + q(kT) + ",\"node_id\":\"\"}"},
      {"cancel_task", {{"taskId", kT}, {"nodeId", "n-1"}}, "{\"type\":\"cancel_task\",\"task_id\":" + q(kT) + ",\"node_id\":\"n-1\"}"},
      {"trigger_task", {{"taskId", kT}, {"nodeId", nullptr}}, "{\"type\":\"trigger_task\",\"task_id\":" + q(kT) + ",\"node_id\":null}"},
      {"clear_task_runs", {{"taskId", kT}}, "{\"type\":\"clear_task_runs\",\"task_id\":" + q(kT) + ",\"node_id\":null}"},
      // Only the three required arguments: every default written out.
      {"create_task", {{"executor", kExec}, {"workingDir", "/w"}, {"schedule", kOnce}}, R"({"type":"create_task","name":null,"executor":{"kind":"shell","command_line":"make"},"working_dir":"/w",)"
                                                                                        R"("schedule":{"type":"one_shot"},"project_id":null,"env":{},"timeout_seconds":null,"max_retries":0,)"
                                                                                        R"("retry_delay_seconds":0,"notify_on_success":false,"notify_on_failure":false,"node_id":null})"},
      {"create_task",
       {{"name", "n"},
        {"executor", json::array{"shell", "m"}},
        {"workingDir", "/w"},
        {"schedule", {{"seconds", 30}, {"type", "interval"}}},
        {"projectId", kO},
        {"env", {{"b", "1"}, {"a", "2"}}},
        {"timeoutSeconds", 9},
        {"maxRetries", 0},
        {"retryDelaySeconds", 5},
        {"notifyOnSuccess", true},
        {"notifyOnFailure", true},
        {"nodeId", "n"}},
       R"({"type":"create_task","name":"n","executor":{"kind":"shell","command_line":"m"},"working_dir":"/w",)"
       R"("schedule":{"type":"interval","seconds":30},"project_id":")" +
           std::string(kO) +
           R"(","env":{"a":"2","b":"1"},"timeout_seconds":9,"max_retries":0,"retry_delay_seconds":5,)"
           R"("notify_on_success":true,"notify_on_failure":true,"node_id":"n"})"},
      {"move_task",
       {{"operationId", kO}, {"taskId", kT}, {"sourceNodeId", "a"}, {"targetNodeId", "b"}, {"destinationWorkingDir", "/d"}},
       "{\"type\":\"move_task\",\"operation_id\":" + q(kO) + ",\"task_id\":" + q(kT) +
           R"(,"source_node_id":"a","target_node_id":"b","destination_project_id":null,"destination_working_dir":"/d"})"},
      {"abort_task_move", {{"operationId", kO}, {"sourceNodeId", "a"}, {"targetNodeId", "b"}}, "{\"type\":\"abort_task_move\",\"operation_id\":" + q(kO) + R"(,"source_node_id":"a","target_node_id":"b"})"},
      {"list_reports", {{"limit", 50}}, R"({"type":"list_reports","filter":{"task_id":null,"project_id":null,"node_id":null,"levels":[],"source":null,)"
                                        R"("tag":null,"query":null,"since":null,"unread_only":false,"pinned_only":false,"archived":false},"before":null,"limit":50})"},
      {"mark_reports_read", {{"filter", {{"unreadOnly", true}, {"since", "2024-05-01T10:00:00+02:00"}}}}, R"({"type":"mark_reports_read","filter":{"task_id":null,"project_id":null,"node_id":null,"levels":[],"source":null,)"
                                                                                                          R"("tag":null,"query":null,"since":"2024-05-01T08:00:00Z","unread_only":false,"pinned_only":false,"archived":false}})"},
      {"set_report_state", {{"reportId", kT}}, "{\"type\":\"set_report_state\",\"report_id\":" + q(kT) + R"(,"read":null,"pinned":null,"archived":null,"tags":null,"chat_id":null,"node_id":null})"},
      {"set_report_state", {{"reportId", kT}, {"read", true}, {"tags", json::array{}}, {"chatId", kO}}, "{\"type\":\"set_report_state\",\"report_id\":" + q(kT) + R"(,"read":true,"pinned":null,"archived":null,"tags":[],"chat_id":")" + kO + R"(","node_id":null})"},
      {"list_report_tags", {}, R"({"type":"list_report_tags"})"},
      {"delete_report", {{"reportId", kT}, {"nodeId", "abc"}}, "{\"type\":\"delete_report\",\"report_id\":" + q(kT) + R"(,"node_id":"abc"})"},
  };
  l.expect_requests(cases, {}, marnox::testsupport::Among::ItsType);
}

// (changeProject, projectId, changeTimeout, timeoutSeconds) against the keys sent.
TEST(TaskHeadless, UpdateTaskThreeStateFields) {
  struct Case {
    bool change_project;
    json::value project;
    bool change_timeout;
    json::value timeout;
    std::string middle;  // between "schedule":null, and "max_retries"
  };
  const std::vector<Case> cases = {
      {false, nullptr, false, nullptr, R"("env":null,)"},
      {false, json::value(kO), false, 30, R"("env":null,)"},
      {true, nullptr, false, nullptr, R"("project_id":null,"env":null,)"},
      {true, json::value(kO), true, 0, R"("project_id":")" + std::string(kO) + R"(","env":null,"timeout_seconds":0,)"},
      {false, nullptr, true, nullptr, R"("env":null,"timeout_seconds":null,)"},
      {false, nullptr, true, 30, R"("env":null,"timeout_seconds":30,)"},
  };
  LinkedHost l;
  l.connect();
  std::size_t n = 0;
  for (const auto& c : cases) {
    json::object args{{"taskId", kT}, {"changeProject", c.change_project}, {"changeTimeout", c.change_timeout}};
    if (!c.project.is_null()) args["projectId"] = c.project;
    if (!c.timeout.is_null()) args["timeoutSeconds"] = c.timeout;
    auto r = l.host.call("update_task", args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(l.nth_frame("update_task", ++n),
              "{\"type\":\"update_task\",\"task_id\":" + q(kT) + "," + kNull11 + c.middle +
                  R"("max_retries":null,"retry_delay_seconds":null,"notify_on_success":null,"notify_on_failure":null,"pause":null,"node_id":null})")
        << json::serialize(args);
  }
  // A pause without end, and settings that are to change.
  auto r = l.host.call("update_task", {{"taskId", kT},
                                       {"changeProject", false},
                                       {"changeTimeout", false},
                                       {"maxRetries", 0},
                                       {"pause", {{"type", "pause"}}},
                                       {"env", {{"z", "1"}, {"a", "2"}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(l.nth_frame("update_task", ++n),
            "{\"type\":\"update_task\",\"task_id\":" + q(kT) + "," + kNull11 +
                R"("env":{"a":"2","z":"1"},"max_retries":0,"retry_delay_seconds":null,"notify_on_success":null,)"
                R"("notify_on_failure":null,"pause":{"type":"pause","until":null},"node_id":null})");
}

TEST(TaskHeadless, FailureOrder) {
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      {"update_task", {{"taskId", kT}, {"changeProject", false}}, "invalid args `changeTimeout` for command `update_task`: command update_task missing required key changeTimeout"},
      {"update_task", {{"taskId", "x"}, {"changeProject", false}, {"changeTimeout", false}, {"pause", {{"type", "stop"}}}}, "invalid args `pause` for command `update_task`: unknown variant `stop`, expected `pause` or `resume`"},
      {"create_task", {{"executor", kExec}, {"workingDir", "/w"}, {"schedule", nullptr}}, "invalid args `schedule` for command `create_task`: invalid type: null, expected internally tagged enum TaskSchedule"},
      {"create_task", {{"executor", {{"kind", 0}, {"command_line", "m"}}}, {"workingDir", "/w"}, {"schedule", kOnce}}, "invalid args `executor` for command `create_task`: invalid type: integer `0`, expected variant identifier"},
      {"list_reports", {}, "invalid args `limit` for command `list_reports`: command list_reports missing required key limit"},
      {"list_reports", {{"limit", -1}}, "invalid args `limit` for command `list_reports`: invalid value: integer `-1`, expected u32"},
      {"list_reports", {{"limit", 4294967296}}, "invalid args `limit` for command `list_reports`: invalid value: integer `4294967296`, expected u32"},
      {"mark_reports_read", {{"filter", {{"unread_only", nullptr}}}}, "invalid args `filter` for command `mark_reports_read`: invalid type: null, expected a boolean"},
      {"delete_task", {{"taskId", " " + std::string(kT)}}, uuid_error(" " + std::string(kT))},
      {"move_task",
       {{"operationId", "bad-op"}, {"taskId", "bad-task"}, {"sourceNodeId", "a"}, {"targetNodeId", "b"}, {"destinationWorkingDir", "/d"}},
       uuid_error("bad-op")},
      {"create_task", {{"executor", kExec}, {"workingDir", "/w"}, {"schedule", kOnce}, {"projectId", ""}}, uuid_error("")},
      {"update_task", {{"taskId", kT}, {"changeProject", false}, {"changeTimeout", false}, {"projectId", "p"}}, uuid_error("p")},
      {"set_report_state", {{"reportId", "r"}, {"chatId", ""}}, uuid_error("r")},
      {"set_report_state", {{"reportId", kT}, {"chatId", ""}}, uuid_error("")},
      {"list_tasks", {}, "not connected to daemon"},
      {"list_report_tags", {}, "not connected to daemon"},
      {"trigger_task", {{"taskId", kT}}, "not connected to daemon"},
  };
  LinkedHost unlinked;  // every frame would be the domain's: nothing at all is sent
  unlinked.expect_refusals(cases, {}, marnox::testsupport::Match::Whole);
}

TEST(TaskHeadless, AnswersBecomeEvents) {
  LinkedHost l;
  l.node.tasks().add_task(marnox::testsupport::SimTasks::make_task(marnox::protocol::Uuid::parse(kT).value()));
  l.node.tasks().add_report(marnox::testsupport::SimTasks::make_report(marnox::protocol::Uuid::parse(kO).value()));
  l.connect();
  struct Case {
    const char* cmd;
    json::object args;
    const char* event;
    std::vector<const char*> keys;
  };
  const std::vector<Case> cases = {
      {"list_tasks", {}, "kolm:task-list", {"tasks"}},
      {"create_task", {{"executor", kExec}, {"workingDir", "/w"}, {"schedule", kOnce}}, "kolm:task-created", {"task"}},
      {"update_task", {{"taskId", kT}, {"changeProject", false}, {"changeTimeout", false}}, "kolm:task-updated", {"task"}},
      {"delete_task", {{"taskId", kT}}, "kolm:task-deleted", {"task_id"}},
      {"list_task_runs", {{"taskId", kT}}, "kolm:task-run-list", {"runs", "task_id"}},
      {"trigger_task", {{"taskId", kT}}, "kolm:task-run-updated", {"run"}},
      {"move_task",
       {{"operationId", kO}, {"taskId", kT}, {"sourceNodeId", "a"}, {"targetNodeId", "b"}, {"destinationWorkingDir", "/d"}},
       "kolm:task-moved",
       {"operation_id", "task"}},
      {"abort_task_move", {{"operationId", kO}, {"sourceNodeId", "a"}, {"targetNodeId", "b"}}, "kolm:task-move-aborted",
       {"operation_id", "task_id"}},
      {"list_reports", {{"limit", 5}}, "kolm:report-list", {"reports", "unread_count"}},
      {"list_report_tags", {}, "kolm:report-tags", {"tags"}},
      {"set_report_state", {{"reportId", kO}, {"read", true}}, "kolm:report-upserted", {"report"}},
      {"mark_reports_read", {}, "kolm:reports-read", {"node_id", "report_ids"}},
      {"delete_report", {{"reportId", kO}}, "kolm:report-deleted", {"report_id"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(l.host.call(c.cmd, c.args).ok) << c.cmd;
    auto p = l.payload(c.event);
    ASSERT_TRUE(p.is_object()) << c.cmd;
    std::vector<std::string> keys;
    for (auto& [k, v] : p.as_object()) keys.emplace_back(k);
    EXPECT_EQ(keys, std::vector<std::string>(c.keys.begin(), c.keys.end())) << c.cmd;
  }
  EXPECT_EQ(l.payload("kolm:task-list").at("tasks").at(0).at("id"), kT);
  EXPECT_EQ(l.payload("kolm:reports-read").at("node_id"), nullptr);
}

// Number tags inside node messages and the array form decode like the named object form;
// report_posted joins report_upserted; the move steps and the feed raise nothing; a frame
// that fails to decode leaves the link up.
TEST(TaskHeadless, NodeFormsAndUnroutedMessages) {
  LinkedHost l;
  l.node.tasks().add_task(marnox::testsupport::SimTasks::make_task(marnox::protocol::Uuid::parse(kT).value()));
  l.node.tasks().set_number_tags(true);
  l.node.tasks().set_array_form(true);
  l.connect();
  ASSERT_TRUE(l.host.call("list_tasks").ok);
  auto tasks = l.payload("kolm:task-list").at("tasks");
  EXPECT_EQ(tasks.at(0).at("executor"), (json::object{{"kind", "shell"}, {"command_line", "make test"}}));
  EXPECT_EQ(tasks.at(0).at("schedule"), (json::object{{"type", "cron"}, {"expression", "0 3 * * *"}}));

  const std::string report = l.node.tasks().text_of(
      marnox::protocol::server::ReportPosted{marnox::testsupport::SimTasks::make_report(marnox::protocol::Uuid::parse(kO).value())});
  l.node.push_text(report);
  EXPECT_EQ(l.payload("kolm:report-upserted").at("report").at("id"), kO);
  l.node.push_text("{\"type\":\"task_move_step_result\",\"operation_id\":" + q(kO) + ",\"phase\":\"staged\"}");
  l.node.push_text(R"({"type":"notifications","items":[],"now_ms":1,"active_clients":2})");
  l.node.push_text(R"({"type":"task_list"})");
  l.sync();
  for (auto& e : l.host.events()) {
    EXPECT_NE(e.name, "kolm:task-move-step-result");
    EXPECT_NE(e.name, "kolm:notifications");
  }
  EXPECT_EQ(l.host.count_events("kolm:task-list"), 1u);
  ASSERT_TRUE(l.host.call("list_tasks").ok);
  EXPECT_TRUE(l.host.wait_event("kolm:task-list", 2));
}

// Every task command but list_tasks logs its name and the ids as received, also when an id
// is then refused.
TEST(TaskHeadless, InfoLinePerTaskCommand) {
  LinkedHost l;
  l.connect();
  ASSERT_FALSE(l.host.call("delete_task", {{"taskId", "not-a-uuid"}}).ok);
  ASSERT_TRUE(l.host.call("create_task", {{"name", "nightly"}, {"executor", kExec}, {"workingDir", "/srv"}, {"schedule", kOnce}}).ok);
  ASSERT_TRUE(l.host.call("move_task", {{"operationId", kO},
                                        {"taskId", kT},
                                        {"sourceNodeId", "src"},
                                        {"targetNodeId", "dst"},
                                        {"destinationWorkingDir", "/d"}})
                  .ok);
  ASSERT_TRUE(l.host.call("list_tasks").ok);
  l.host.close_stdin();
  ASSERT_EQ(l.host.wait_exit(), std::optional<int>(0));
  std::string all;
  for (auto& f : fs::directory_iterator(l.host.log_dir())) {
    std::ifstream in(f.path());
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  EXPECT_NE(all.find("delete_task task_id=not-a-uuid"), std::string::npos) << all;
  EXPECT_NE(all.find("create_task name=nightly working_dir=/srv"), std::string::npos) << all;
  EXPECT_NE(all.find(std::string("move_task operation_id=") + kO + " task_id=" + kT + " source_node_id=src target_node_id=dst"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("list_tasks"), std::string::npos);
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kTasksSpecialRoutes{
    // Raised under another name, or with another payload.
    {"report_posted", marnox::tables::Kind::Rule, "kolm:report-upserted"},
    // State, reply slots, log records.
    {marnox::tables::Kind::Custom, {"report_attachment_chunk", "report_attachment_chunk_error"}},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted, {"notifications", "task_move_step_result"}},
};
}  // namespace
