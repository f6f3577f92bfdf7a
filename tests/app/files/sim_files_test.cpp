// The simulated node's project, project-file and node-file answers, in object and array
// form, over a real loopback WebSocket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_project.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/ids.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "sim_client.hpp"

namespace marnox::testsupport {
namespace sim_files_test {
namespace {

namespace server = protocol::server;
using files_test::kProject;
using files_test::kProjectText;

std::string fill(std::string text) {
  for (std::size_t at; (at = text.find("$P")) != std::string::npos;) text.replace(at, 2, kProjectText);
  return text;
}

// A node with a small file system and one project.
void seed(SimNode& node) {
  auto& f = node.files();
  f.put_file("/home/u/notes.txt", "hello", 1767225600);
  f.put_file("/home/u/logo.png", std::string("\x89PNG", 4));
  f.put_dir("/home/u/src");
  f.add_project(files_test::demo_project());
  f.put_project_file(kProject, "README.md", "# demo\n");
  f.put_project_dir(kProject, "src");
}

protocol::ServerMessage decoded(const std::optional<std::string>& text) {
  EXPECT_TRUE(text.has_value()) << "no answer";
  if (!text) return protocol::ServerMessage(server::Unknown{});
  auto m = protocol::decode_server_message(*text);
  EXPECT_TRUE(m.has_value()) << *text << " -> " << (m ? "" : m.error().what());
  return m ? *m : protocol::ServerMessage(server::Unknown{});
}

struct Exchange {
  const char* name;
  std::string request;
  std::vector<std::string> answers;  // exact texts in the object form
};

class SimFileAnswers : public ::testing::TestWithParam<Exchange> {};

// Each request on a fresh node: the object form is exact; the array form decodes to the
// same messages.
TEST_P(SimFileAnswers, ObjectFormExactArrayFormEquivalent) {
  std::vector<protocol::ServerMessage> object_form;
  for (bool array : {false, true}) {
    SimNode node;
    seed(node);
    node.files().set_array_form(array);
    SimClient client(node.port());
    client.send(fill(GetParam().request));
    for (std::size_t i = 0; i < GetParam().answers.size(); ++i) {
      auto text = client.read();
      ASSERT_TRUE(text.has_value()) << "answer " << i;
      if (!array) {
        EXPECT_EQ(*text, fill(GetParam().answers[i]));
        object_form.push_back(decoded(text));
      } else {
        EXPECT_EQ(text->front(), '[') << *text;
        EXPECT_TRUE(decoded(text) == object_form.at(i)) << *text;
      }
    }
    EXPECT_FALSE(client.read(std::chrono::milliseconds(100)).has_value()) << "an answer too many";
  }
}

constexpr const char* kHomeList =
    R"({"type":"fs_list_result","node_id":"node-1","path":"/home/u","parent":"/home","entries":[)"
    R"({"name":"logo.png","path":"/home/u/logo.png","kind":"file","size":4},)"
    R"({"name":"notes.txt","path":"/home/u/notes.txt","kind":"file","size":5,"modified":1767225600},)"
    R"({"name":"src","path":"/home/u/src","kind":"dir","size":0}],"truncated":false})";
constexpr const char* kHelloSha = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

INSTANTIATE_TEST_SUITE_P(
    NodeFiles, SimFileAnswers,
    ::testing::Values(
        Exchange{"list", R"({"type":"fs_list","path":"/home/u/","node_id":null})", {kHomeList}},
        Exchange{"list_missing", R"({"type":"fs_list","path":"/nope","node_id":null})",
                 {R"({"type":"fs_error","node_id":"node-1","path":"/nope","message":"no such directory: /nope"})"}},
        Exchange{"tree", R"({"type":"fs_tree","path":"/home","node_id":null})",
                 {R"({"type":"fs_tree_result","node_id":"node-1","path":"/home","files":[{"path":"/home/u/logo.png","size":4},)"
                  R"({"path":"/home/u/notes.txt","size":5}],"truncated":false})"}},
        Exchange{"read_text", R"({"type":"fs_read_text","path":"/home/u/notes.txt","node_id":null})",
                 {std::string(R"({"type":"fs_text_content","node_id":"node-1","path":"/home/u/notes.txt","content":"hello","sha256":")") +
                  kHelloSha + "\"}"}},
        Exchange{"read_binary", R"({"type":"fs_read_binary","path":"/home/u/logo.png","node_id":null})",
                 {R"({"type":"fs_binary_content","node_id":"node-1","path":"/home/u/logo.png","data":"iVBORw==","mime":"image/png",)"
                  R"("sha256":"0f4636c78f65d3639ece5a064b5ae753e3408614a14fb18ab4d7540d2c248543"})"}},
        Exchange{"write_conflict",
                 R"({"type":"fs_write_text","path":"/home/u/notes.txt","content":"x","base_sha256":"00","node_id":null})",
                 {std::string(R"({"type":"fs_write_conflict","node_id":"node-1","path":"/home/u/notes.txt","current_sha256":")") +
                  kHelloSha + "\"}"}},
        Exchange{"write_saved",
                 std::string(R"({"type":"fs_write_text","path":"/home/u/notes.txt","content":"x","base_sha256":")") +
                     kHelloSha + R"(","node_id":null})",
                 {R"({"type":"fs_saved","node_id":"node-1","path":"/home/u/notes.txt",)"
                  R"("sha256":"2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881"})"}},
        Exchange{"create_existing", R"({"type":"fs_create_file","path":"/home/u/notes.txt","request_id":"r1","node_id":null})",
                 {R"({"type":"fs_action_error","node_id":"node-1","request_id":"r1","message":"already exists: /home/u/notes.txt"})"}},
        Exchange{"create_dir", R"({"type":"fs_create_dir","path":"/home/u/new","request_id":"r2","node_id":null})",
                 {R"({"type":"fs_action_result","node_id":"node-1","request_id":"r2","path":"/home/u/new"})"}},
        Exchange{"move", R"({"type":"fs_move","from":"/home/u","to":"/home/v","request_id":"r3","node_id":null})",
                 {R"({"type":"fs_action_result","node_id":"node-1","request_id":"r3","path":"/home/v"})"}},
        Exchange{"copy_into_missing_dir", R"({"type":"fs_copy","from":"/home/u","to":"/x/y","request_id":"r4","node_id":null})",
                 {R"({"type":"fs_action_error","node_id":"node-1","request_id":"r4","message":"no such directory: /x"})"}},
        Exchange{"delete_missing", R"({"type":"fs_delete","path":"/home/none","request_id":"r5","node_id":null})",
                 {R"({"type":"fs_action_error","node_id":"node-1","request_id":"r5","message":"no such file or directory: /home/none"})"}},
        Exchange{"upload", R"({"type":"fs_upload","path":"/home/u/up.bin","data":"AAE=","request_id":"r6","node_id":null})",
                 {R"({"type":"fs_action_result","node_id":"node-1","request_id":"r6","path":"/home/u/up.bin"})"}}),
    [](const ::testing::TestParamInfo<Exchange>& info) { return std::string(info.param.name); });

constexpr const char* kDemoProject =
    R"({"id":"$P","name":"demo","description":null,"working_dir":"/srv/demo","created_at":"2026-03-01T10:00:00Z",)"
    R"("last_active":null,"updated_at":"1970-01-01T00:00:00Z","node_id":null})";

INSTANTIATE_TEST_SUITE_P(
    ProjectFiles, SimFileAnswers,
    ::testing::Values(
        Exchange{"list_projects", R"({"type":"list_projects"})",
                 {std::string(R"({"type":"project_list","projects":[)") + kDemoProject + "]}"}},
        Exchange{"list_root", R"({"type":"list_project_files","project_id":"$P","path":null})",
                 {R"({"type":"project_file_list","project_id":"$P","path":"","entries":[)"
                  R"({"name":"README.md","path":"README.md","kind":"file","size":7},{"name":"src","path":"src","kind":"dir","size":0}]})"}},
        Exchange{"list_unknown_project",
                 R"({"type":"list_project_files","project_id":"00000000-0000-4000-8000-0000000000ff","path":"src"})",
                 {R"({"type":"project_file_error","project_id":"00000000-0000-4000-8000-0000000000ff","path":"src",)"
                  R"("message":"project not found"})"}},
        Exchange{"read", R"({"type":"read_project_file","project_id":"$P","path":"README.md"})",
                 {R"({"type":"project_file_content","project_id":"$P","path":"README.md","content":"# demo\n",)"
                  R"("sha256":"bc70e26f40b8816eb177813dda1f5f529a27a4641d45aa19cae2348a8c6a5fe9"})"}},
        Exchange{"read_missing", R"({"type":"read_project_file_binary","project_id":"$P","path":"nope"})",
                 {R"({"type":"project_file_error","project_id":"$P","path":"nope","message":"no such file: nope"})"}},
        Exchange{"write_conflict",
                 R"({"type":"write_project_file","project_id":"$P","path":"README.md","content":"x","base_sha256":""})",
                 {R"({"type":"project_file_write_conflict","project_id":"$P","path":"README.md",)"
                  R"("current_sha256":"bc70e26f40b8816eb177813dda1f5f529a27a4641d45aa19cae2348a8c6a5fe9"})"}},
        Exchange{"write_new_file", R"({"type":"write_project_file","project_id":"$P","path":"src/a.rs","content":"x"})",
                 {R"({"type":"project_file_saved","project_id":"$P","path":"src/a.rs",)"
                  R"("sha256":"2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881"})"}},
        Exchange{"move", R"({"type":"move_project_entry","project_id":"$P","from":"src","to":"lib","request_id":"m"})",
                 {R"({"type":"project_fs_action_result","project_id":"$P","request_id":"m","path":"lib"})"}},
        Exchange{"delete_missing", R"({"type":"delete_project_entry","project_id":"$P","path":"x","request_id":"d"})",
                 {R"({"type":"project_fs_action_error","project_id":"$P","request_id":"d","message":"no such file or directory: x"})"}},
        Exchange{"upload_bad_base64",
                 R"({"type":"upload_project_file","project_id":"$P","path":"u","data":"AA","request_id":"u"})",
                 {R"({"type":"project_fs_action_error","project_id":"$P","request_id":"u","message":"invalid upload: Invalid padding"})"}},
        Exchange{"watch_has_no_answer", R"({"type":"watch_project_files","project_id":"$P"})", {}},
        Exchange{"delete_project", R"({"type":"delete_project","project_id":"$P"})",
                 {R"({"type":"project_deleted","project_id":"$P"})"}},
        Exchange{"update_unknown_project",
                 R"({"type":"update_project","project_id":"00000000-0000-4000-8000-0000000000ff","name":"n"})",
                 {R"({"type":"error","message":"project not found"})"}}),
    [](const ::testing::TestParamInfo<Exchange>& info) { return std::string(info.param.name); });

TEST(SimFiles, ChangesLandInTheFileSystems) {
  SimNode node;
  seed(node);
  SimClient client(node.port());
  client.send(R"({"type":"fs_upload","path":"/home/u/up.bin","data":"AAE=","request_id":"r","node_id":null})");
  client.send(R"({"type":"fs_move","from":"/home/u/notes.txt","to":"/home/u/src/n.txt","request_id":"m","node_id":null})");
  client.send(fill(R"({"type":"copy_project_entry","project_id":"$P","from":"README.md","to":"src/R.md","request_id":"c"})"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.read().has_value());
  EXPECT_EQ(node.files().file("/home/u/up.bin"), std::string("\0\1", 2));
  EXPECT_FALSE(node.files().file("/home/u/notes.txt").has_value());
  EXPECT_EQ(node.files().file("/home/u/src/n.txt"), "hello");
  EXPECT_EQ(node.files().project_file(kProject, "src/R.md"), "# demo\n");
  EXPECT_EQ(node.files().project_file(kProject, "README.md"), "# demo\n");
}

TEST(SimFiles, WatchedProjectsReportTheirChanges) {
  SimNode node;
  seed(node);
  SimClient client(node.port());
  client.send(fill(R"({"type":"watch_project_files","project_id":"$P"})"));
  client.send(fill(R"({"type":"create_project_file","project_id":"$P","path":"n.txt","request_id":"c"})"));
  EXPECT_EQ(client.read(), fill(R"({"type":"project_fs_action_result","project_id":"$P","request_id":"c","path":"n.txt"})"));
  EXPECT_EQ(client.read(), fill(R"({"type":"project_files_changed","project_id":"$P"})"));
  client.send(fill(R"({"type":"unwatch_project_files","project_id":"$P"})"));
  client.send(fill(R"({"type":"create_project_directory","project_id":"$P","path":"d","request_id":"d"})"));
  EXPECT_EQ(client.read(), fill(R"({"type":"project_fs_action_result","project_id":"$P","request_id":"d","path":"d"})"));
  EXPECT_FALSE(client.read(std::chrono::milliseconds(100)).has_value());
}

TEST(SimFiles, ListingsCutAtTheLimitAreTruncated) {
  SimNode node;
  seed(node);
  node.files().set_list_limit(2);
  SimClient client(node.port());
  client.send(R"({"type":"fs_list","path":"/home/u","node_id":null})");
  const auto list = decoded(client.read());
  const auto* result = protocol::get_if<server::FsListResult>(list);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->truncated);
  EXPECT_EQ(result->entries.size(), 2u);
}

// ---- project changes and their faults -----------------------------------------------------

TEST(SimProjects, CreateUpdateDeleteConfirmWithTheProject) {
  SimNode node;
  SimClient client(node.port());
  client.send(R"({"type":"create_project","name":"p","description":null,"working_dir":"/w",)"
              R"("node_id":"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB","run_as_users":{"*":"deploy"},"default_shell":null})");
  const auto created = decoded(client.read());
  const auto* c = protocol::get_if<server::ProjectCreated>(created);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->project.name, "p");
  EXPECT_EQ(c->project.working_dir, "/w");
  EXPECT_EQ(c->project.node_id->to_string(), marnox::testsupport::node_ids::kA);
  EXPECT_EQ(c->project.run_as_users.at("*"), "deploy");
  const std::string id = c->project.id.to_string();

  client.send(R"({"type":"update_project","project_id":")" + id + R"(","name":"q","description":"d"})");
  const auto updated = decoded(client.read());
  const auto* u = protocol::get_if<server::ProjectUpdated>(updated);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->project.id, c->project.id);
  EXPECT_EQ(u->project.name, "q");
  EXPECT_EQ(u->project.description, "d");
  EXPECT_EQ(u->project.working_dir, "/w");

  client.send(R"({"type":"delete_project","project_id":")" + id + "\"}");
  EXPECT_EQ(client.read(), R"({"type":"project_deleted","project_id":")" + id + "\"}");
  EXPECT_TRUE(node.files().projects().empty());
}

TEST(SimProjects, FaultsOnDemand) {
  SimNode node;
  seed(node);
  SimClient client(node.port());
  node.files().set_project_fault(ProjectFault::Error, "quota exceeded");
  client.send(fill(R"({"type":"delete_project","project_id":"$P"})"));
  EXPECT_EQ(client.read(), R"({"type":"error","message":"quota exceeded"})");

  node.files().set_project_fault(ProjectFault::OtherProject);
  client.send(fill(R"({"type":"update_project","project_id":"$P","name":"n"})"));
  const auto other = decoded(client.read());
  const auto* u = protocol::get_if<server::ProjectUpdated>(other);
  ASSERT_NE(u, nullptr);
  EXPECT_NE(u->project.id, kProject);
  EXPECT_EQ(u->project.name, "n");
  client.send(fill(R"({"type":"delete_project","project_id":"$P"})"));
  const auto deleted = decoded(client.read());
  const auto* d = protocol::get_if<server::ProjectDeleted>(deleted);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->project_id, kProject);
  EXPECT_TRUE(node.files().projects().empty());

  node.files().set_project_fault(ProjectFault::Silence);
  client.send(R"({"type":"create_project","name":"p","description":null,"working_dir":"/w","node_id":null,)"
              R"("run_as_users":{},"default_shell":null})");
  EXPECT_FALSE(client.read(std::chrono::milliseconds(200)).has_value());
}

TEST(SimProjects, ArrayFormNestsProjectsAsArrays) {
  SimNode node;
  auto p = files_test::demo_project();
  p.default_shell = "/bin/sh";
  node.files().add_project(p);
  node.files().set_array_form(true);
  SimClient client(node.port());
  client.send(R"({"type":"list_projects"})");
  const auto text = client.read();
  EXPECT_EQ(text, fill(R"(["project_list",[["$P","demo",null,"/srv/demo","2026-03-01T10:00:00Z",null,)"
                       R"("1970-01-01T00:00:00Z",null,{},"/bin/sh"]]])"));
  const auto list = decoded(text);
  ASSERT_NE(protocol::get_if<server::ProjectList>(list), nullptr);
  EXPECT_EQ(protocol::get_if<server::ProjectList>(list)->projects.at(0), p);
}

}  // namespace
}  // namespace sim_files_test
}  // namespace marnox::testsupport
