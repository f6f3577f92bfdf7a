// The exact text of the client's project requests, every field set and every omission.
#include <gtest/gtest.h>

#include <string>

#include "request_rows.hpp"

namespace marnox::protocol {
namespace project_requests_test {
namespace {

using namespace rows;
using client::CreateProject;
using client::DeleteProject;
using client::ListProjects;
using client::UpdateProject;

class ProjectRequests : public testing::TestWithParam<Request> {};
TEST_P(ProjectRequests, WriteExactText) { EXPECT_EQ(GetParam().written, fill(GetParam().wire)); }

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ProjectRequests,
    testing::ValuesIn(std::vector<Request>{
        Request{"list_projects", request_text(ListProjects{}), R"({"type":"list_projects"})"},
        Request{"create_project_full",
                request_text(CreateProject{"demo", "d", "/srv/demo", kNodeText, {{"*", "deploy"}}, "/bin/zsh"}),
                R"({"type":"create_project","name":"demo","description":"d","working_dir":"/srv/demo",)"
                R"("node_id":"$N","run_as_users":{"*":"deploy"},"default_shell":"/bin/zsh"})"},
        Request{"create_project_bare", request_text(CreateProject{"", std::nullopt, "", std::nullopt, {}, std::nullopt}),
                R"({"type":"create_project","name":"","description":null,"working_dir":"",)"
                R"("node_id":null,"run_as_users":{},"default_shell":null})"},
        Request{"update_project_full",
                request_text(UpdateProject{kProject, "n", "d", "/w", kNodeText,
                                           std::unordered_map<std::string, std::string>{{"*", "u"}}, "/bin/sh"}),
                R"({"type":"update_project","project_id":"$P","name":"n","description":"d","working_dir":"/w",)"
                R"("node_id":"$N","run_as_users":{"*":"u"},"default_shell":"/bin/sh"})"},
        Request{"update_project_id_only", request_text(UpdateProject{kProject}),
                R"({"type":"update_project","project_id":"$P","name":null,"description":null,"working_dir":null,)"
                R"("node_id":null,"run_as_users":null,"default_shell":null})"},
        Request{"update_project_empty_users",
                request_text(UpdateProject{kProject, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::unordered_map<std::string, std::string>{}, std::nullopt}),
                R"({"type":"update_project","project_id":"$P","name":null,"description":null,"working_dir":null,)"
                R"("node_id":null,"run_as_users":{},"default_shell":null})"},
        Request{"delete_project", request_text(DeleteProject{kProject}),
                R"({"type":"delete_project","project_id":"$P"})"}}),
    request_name);

}  // namespace
}  // namespace project_requests_test
}  // namespace marnox::protocol
