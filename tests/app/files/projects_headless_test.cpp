// Project commands through the headless client: each change returns once the node has
// confirmed it, a newer change of a kind ends the older one's wait, an update or deletion
// returns only with the confirmation of its own project; a node error fails every waiting kind.
#include <chrono>

#include "files_fixture.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {
namespace projects_headless_test {
namespace {

using testsupport::ProjectFault;

TEST(ProjectsHeadless, ChangesSendTheirFramesAndReturnOnceConfirmed) {
  Linked l;
  ASSERT_TRUE(l.connected);
  l.node.files().add_project(demo_project());

  auto listed = l.host.call("list_projects");
  ASSERT_TRUE(listed.ok) << listed.error;
  EXPECT_TRUE(listed.value.is_null());
  ASSERT_TRUE(l.host.wait_event("kolm:project-list"));
  EXPECT_EQ(json::serialize(l.payloads("kolm:project-list").at(0)),
            std::string(R"({"projects":[{"created_at":"2026-03-01T10:00:00Z","description":null,"id":")") +
                kProjectText + R"(","last_active":null,"name":"demo","node_id":null,"updated_at":"1970-01-01T00:00:00Z","working_dir":"/srv/demo"}]})");

  struct Case {
    const char* cmd;
    json::object args;
    std::string frame;
    const char* event;
  };
  const std::string p = kProjectText;
  const Case cases[] = {
      {"create_project", {{"name", "n"}, {"workingDir", "/w"}}, R"({"type":"create_project","name":"n","description":null,"working_dir":"/w","node_id":null,"run_as_users":{},"default_shell":null})", "kolm:project-created"},
      {"create_project",
       {{"name", " n "}, {"workingDir", ""}, {"description", ""}, {"nodeId", marnox::testsupport::node_ids::kAUpper}, {"runAsUsers", {{"*", "deploy"}}}, {"defaultShell", "/bin/zsh"}},
       std::string(R"({"type":"create_project","name":" n ","description":"","working_dir":"","node_id":")") + kNodeText +
           R"(","run_as_users":{"*":"deploy"},"default_shell":"/bin/zsh"})",
       "kolm:project-created"},
      {"create_project", {{"name", "n"}, {"workingDir", "/w"}, {"nodeId", "not-a-uuid"}}, R"({"type":"create_project","name":"n","description":null,"working_dir":"/w","node_id":null,"run_as_users":{},"default_shell":null})", "kolm:project-created"},
      {"update_project", {{"projectId", "0000000000004000800000000000000A"}}, R"({"type":"update_project","project_id":")" + p + R"(","name":null,"description":null,"working_dir":null,"node_id":null,"run_as_users":null,"default_shell":null})", "kolm:project-updated"},
      {"update_project", {{"projectId", p}, {"name", "renamed"}, {"runAsUsers", json::object{}}}, R"({"type":"update_project","project_id":")" + p + R"(","name":"renamed","description":null,"working_dir":null,"node_id":null,"run_as_users":{},"default_shell":null})", "kolm:project-updated"},
      {"delete_project", {{"projectId", p}}, R"({"type":"delete_project","project_id":")" + p + R"("})", "kolm:project-deleted"},
  };
  for (const auto& c : cases) {
    const auto type = std::string(json::parse(c.frame).at("type").as_string());
    const auto before = l.count(type);
    const auto events = l.host.count_events(c.event);
    auto r = l.host.call(c.cmd, c.args);
    ASSERT_TRUE(r.ok) << c.cmd << ": " << r.error;
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(l.frame(type, before + 1), c.frame) << c.cmd;
    // The slot is completed before the event, and the event follows.
    EXPECT_TRUE(l.host.wait_event(c.event, events + 1)) << c.cmd;
  }
  // The update gave the project its new name, and the deletion named it.
  EXPECT_EQ(l.payloads("kolm:project-updated").back().at("project").at("name"), "renamed");
  EXPECT_EQ(json::serialize(l.payloads("kolm:project-deleted").back()), R"({"project_id":")" + p + R"("})");

  auto bad = l.host.call("delete_project", json::object{{"projectId", "ab"}});
  EXPECT_EQ(bad.error, "invalid length: found 2");
}

// The page gives the folder before the description, and every argument is read before the
// project id is converted; nothing is sent then.
TEST(ProjectsHeadless, RefusalsComeInThePagesOrder) {
  Linked l;
  ASSERT_TRUE(l.connected);
  const std::size_t sent = l.node.received().size();
  struct Case {
    const char* cmd;
    json::object args;
    std::string error;
  };
  const Case cases[] = {
      {"create_project", {{"description", 5}, {"workingDir", 5}, {"name", "n"}},
       "invalid args `workingDir` for command `create_project`: invalid type: integer `5`, expected a string"},
      {"create_project", {{"workingDir", "/w"}},
       "invalid args `name` for command `create_project`: command create_project missing required key name"},
      {"create_project", {{"name", "n"}, {"workingDir", "/w"}, {"runAsUsers", json::array{}}},
       "invalid args `runAsUsers` for command `create_project`: invalid type: sequence, expected a map"},
      {"update_project", {{"projectId", "ab"}, {"description", 5}, {"workingDir", 5}},
       "invalid args `workingDir` for command `update_project`: invalid type: integer `5`, expected a string"},
      {"update_project", {{"projectId", "ab"}, {"description", 5}},
       "invalid args `description` for command `update_project`: invalid type: integer `5`, expected a string"},
      {"update_project", {{"projectId", "ab"}, {"name", "n"}}, "invalid length: found 2"},
      {"delete_project", {{"projectId", 5}},
       "invalid args `projectId` for command `delete_project`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = l.host.call(c.cmd, c.args);
    ASSERT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.error, c.error) << c.cmd << " " << json::serialize(c.args);
  }
  EXPECT_EQ(l.node.received().size(), sent);
}

// The time-out labels; a confirmation that names another project still raises its event
// but leaves the wait parked, so the update and the deletion time out.
TEST(ProjectsHeadless, WaitsEndWithTheirLabelsAndIgnoreOtherProjectsConfirmations) {
  Linked l(std::chrono::milliseconds(300));
  ASSERT_TRUE(l.connected);
  l.node.files().add_project(demo_project());
  struct Case {
    ProjectFault fault;
    const char* cmd;
    json::object args;
    const char* error;
    const char* event;  // raised all the same, or nullptr
  };
  const Case cases[] = {
      {ProjectFault::Silence, "create_project", {{"name", "n"}, {"workingDir", "/w"}},
       "timed out waiting for project creation", nullptr},
      {ProjectFault::Silence, "update_project", {{"projectId", kProjectText}}, "timed out waiting for project update",
       nullptr},
      {ProjectFault::Silence, "delete_project", {{"projectId", kProjectText}}, "timed out waiting for project deletion",
       nullptr},
      {ProjectFault::OtherProject, "update_project", {{"projectId", kProjectText}, {"name", "x"}},
       "timed out waiting for project update", "kolm:project-updated"},
      {ProjectFault::OtherProject, "delete_project", {{"projectId", kProjectText}},
       "timed out waiting for project deletion", "kolm:project-deleted"},
  };
  for (const auto& c : cases) {
    l.node.files().set_project_fault(c.fault);
    const auto events = c.event ? l.host.count_events(c.event) : 0;
    auto r = l.host.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.error, c.error) << c.cmd;
    if (c.event) {
      EXPECT_EQ(l.host.count_events(c.event), events + 1) << c.cmd;
    }
  }
  // A confirmation that comes after the time-out still reaches the user interface.
  l.node.files().set_project_fault(ProjectFault::None);
  l.node.push_text(std::string(R"({"type":"project_deleted","project_id":")") + kProjectText + "\"}");
  EXPECT_TRUE(l.host.wait_event("kolm:project-deleted", 2));
}

// A node error fails every kind that waits, with its text; the three kinds wait at once.
TEST(ProjectsHeadless, NodeErrorFailsEveryParkedKind) {
  Linked l(std::chrono::seconds(10));
  ASSERT_TRUE(l.connected);
  l.node.files().add_project(demo_project());
  l.node.files().set_project_fault(ProjectFault::Silence);
  const long create = l.host.send("create_project", json::object{{"name", "n"}, {"workingDir", "/w"}});
  const long update = l.host.send("update_project", json::object{{"projectId", kProjectText}});
  const long remove = l.host.send("delete_project", json::object{{"projectId", kProjectText}});
  ASSERT_TRUE(l.node.wait_for([](const std::vector<std::string>& r) {
    int n = 0;
    for (const auto& t : r)
      n += t.find("\"create_project\"") != std::string::npos || t.find("\"update_project\"") != std::string::npos ||
           t.find("\"delete_project\"") != std::string::npos;
    return n == 3;
  }));
  l.node.push_text(R"({"type":"error","message":"disk full"})");
  for (long id : {create, update, remove}) {
    auto r = l.host.wait_answer(id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "disk full");
  }
}

// A slow node: the first change of a kind goes unanswered, the second of that kind is sent
// at once and displaces it, the first ends at once with "internal error: channel closed",
// and the node's next confirmation completes the second.
TEST(ProjectsHeadless, ASecondChangeOfAKindIsSentAtOnceAndEndsTheFirst) {
  Linked l(std::chrono::seconds(10));
  ASSERT_TRUE(l.connected);
  l.node.files().add_project(demo_project());
  const std::string p = kProjectText;
  struct Case {
    const char* cmd;
    json::object first;
    json::object second;
    std::string confirmation;
    const char* event;
  };
  protocol::Project created = demo_project();
  created.name = "b";
  const Case cases[] = {
      {"create_project", {{"name", "a"}, {"workingDir", "/a"}}, {{"name", "b"}, {"workingDir", "/b"}},
       protocol::server_message_text(protocol::ServerMessage(protocol::server::ProjectCreated{created})),
       "kolm:project-created"},
      {"update_project", {{"projectId", p}, {"name", "a"}}, {{"projectId", p}, {"name", "b"}},
       protocol::server_message_text(protocol::ServerMessage(protocol::server::ProjectUpdated{created})),
       "kolm:project-updated"},
      {"delete_project", {{"projectId", p}}, {{"projectId", p}},
       R"({"type":"project_deleted","project_id":")" + p + R"("})", "kolm:project-deleted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    l.node.files().set_project_fault(ProjectFault::Silence);
    const auto sent = l.count(c.cmd);
    const auto events = l.host.count_events(c.event);
    const long first = l.host.send(c.cmd, c.first);
    ASSERT_TRUE(l.node.wait_for_type(c.cmd, sent + 1));
    const auto started = std::chrono::steady_clock::now();
    const long second = l.host.send(c.cmd, c.second);
    ASSERT_TRUE(l.node.wait_for_type(c.cmd, sent + 2, std::chrono::seconds(3))) << "the second is held back";
    auto a = l.host.wait_answer(first, std::chrono::seconds(5));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "internal error: channel closed");
    // Well before the 10 s wait could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    l.node.push_text(c.confirmation);
    auto b = l.host.wait_answer(second);
    EXPECT_TRUE(b.ok) << b.error;
    EXPECT_TRUE(l.host.wait_event(c.event, events + 1));
  }
}

// The real 15 s wait, once.
TEST(ProjectsHeadless, RealWaitIsFifteenSeconds) {
  HeadlessHost::Options o;
  SimNode node;
  HeadlessHost host(o);
  json::object a{{"addresses", json::array{json::value(node.plain_address())}}, {"token", "node-token"}};
  ASSERT_TRUE(host.call("connect", a).ok);
  node.files().set_project_fault(ProjectFault::Silence);
  const auto started = std::chrono::steady_clock::now();
  auto r = host.call("update_project", json::object{{"projectId", kProjectText}}, "main", std::chrono::seconds(30));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.error, "timed out waiting for project update");
  EXPECT_GE(took, std::chrono::seconds(15));
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace projects_headless_test
}  // namespace marnox::files_test
