// The node's project and project-file messages: the exact text of every variant, how their
// readers treat missing, repeated, unknown and mistyped members and the array form, and the
// payload form of project lists.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "project_samples.hpp"

namespace marnox::protocol {
namespace project_messages_test {
namespace {

using namespace rows;

// ---- exact text ------------------------------------------------------------------------

class ProjectGolden : public testing::TestWithParam<Golden> {};
TEST_P(ProjectGolden, ExactTextBothWays) { check_golden(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ProjectGolden,
    testing::ValuesIn(std::vector<Golden>{
        Golden{"project_file_saved", msg(server::ProjectFileSaved{kProject, "src/a.rs", "ab12"}),
               R"({"type":"project_file_saved","project_id":"$P","path":"src/a.rs","sha256":"ab12"})"},
        Golden{"project_file_write_conflict", msg(server::ProjectFileWriteConflict{kProject, "src/a.rs", "cd34"}),
               R"({"type":"project_file_write_conflict","project_id":"$P","path":"src/a.rs","current_sha256":"cd34"})"},
        Golden{"project_fs_action_result", msg(server::ProjectFsActionResult{kProject, "r-1", "docs/new"}),
               R"({"type":"project_fs_action_result","project_id":"$P","request_id":"r-1","path":"docs/new"})"},
        Golden{"project_fs_action_error", msg(server::ProjectFsActionError{kProject, "", "exists"}),
               R"({"type":"project_fs_action_error","project_id":"$P","request_id":"","message":"exists"})"},
        Golden{"project_files_changed", msg(server::ProjectFilesChanged{kProject}),
               R"({"type":"project_files_changed","project_id":"$P"})"},
        Golden{"directory_listing", msg(server::DirectoryListing{"/home/u", "/home", {"a", "b c"}}),
               R"({"type":"directory_listing","path":"/home/u","parent":"/home","entries":["a","b c"]})"},
        Golden{"directory_listing_root", msg(server::DirectoryListing{"/", std::nullopt, {}}),
               R"({"type":"directory_listing","path":"/","parent":null,"entries":[]})"},
        Golden{"directory_created", msg(server::DirectoryCreated{"/tmp/x"}),
               R"({"type":"directory_created","path":"/tmp/x"})"},
        Golden{"project_created", msg(server::ProjectCreated{full_project()}),
               R"({"type":"project_created","project":)" + kFullProjectText + "}"},
        Golden{"project_list", msg(server::ProjectList{{minimal_project(), full_project()}}),
               R"({"type":"project_list","projects":[)" + kMinimalProjectText + "," + kFullProjectText + "]}"},
        Golden{"project_list_empty", msg(server::ProjectList{}), R"({"type":"project_list","projects":[]})"},
        Golden{"project_updated", msg(server::ProjectUpdated{minimal_project()}),
               R"({"type":"project_updated","project":)" + kMinimalProjectText + "}"},
        Golden{"project_deleted", msg(server::ProjectDeleted{kProject}),
               R"({"type":"project_deleted","project_id":"$P"})"}}),
    golden_name);

// ---- reading ---------------------------------------------------------------------------

class ProjectMessageReading : public testing::TestWithParam<ReadCase> {};
TEST_P(ProjectMessageReading, ReadsOrFailsWithItsText) { EXPECT_EQ(decode_error(GetParam().text), GetParam().error); }

const std::string kProjectMembers = R"("id":"$P","name":"m","working_dir":"/m","created_at":"2026-03-01T10:00:00Z")";

INSTANTIATE_TEST_SUITE_P(
    Fields, ProjectMessageReading,
    testing::ValuesIn(std::vector<ReadCase>{
        ReadCase{"listing_without_parent", R"({"type":"directory_listing","path":"/","entries":[]})", ""},
        ReadCase{"listing_without_entries", R"({"type":"directory_listing","path":"/","parent":null})",
                 "missing field `entries`"},
        ReadCase{"listing_entries_null", R"({"type":"directory_listing","path":"/","entries":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"listing_entry_not_text", R"({"type":"directory_listing","path":"/","entries":["a",{}]})",
                 "invalid type: map, expected a string"},
        ReadCase{"listing_parent_twice", R"({"type":"directory_listing","path":"/","parent":null,"parent":null,"entries":[]})",
                 "duplicate field `parent`"},
        ReadCase{"listing_array_of_three", R"(["directory_listing","/",null,["a"]])", ""},
        ReadCase{"listing_array_without_parent", R"(["directory_listing","/",["a"]])",
                 "invalid type: sequence, expected a string"},
        ReadCase{"listing_array_of_two", R"(["directory_listing","/",null])",
                 "invalid length 2, expected struct variant ServerMessage::DirectoryListing with 3 elements"},
        ReadCase{"unknown_members_of_any_type",
                 R"({"type":"project_file_saved","x":null,"project_id":"$P","y":[1,{"z":2}],"path":"p","sha256":"s","x":true})",
                 ""},
        ReadCase{"path_twice_with_equal_values",
                 R"({"type":"project_file_saved","project_id":"$P","path":"p","path":"p","sha256":"s"})",
                 "duplicate field `path`"},
        ReadCase{"project_id_of_wrong_length", R"({"type":"project_files_changed","project_id":"0000000a"})",
                 "UUID parsing failed: invalid length: found 8"},
        ReadCase{"project_id_number", R"({"type":"project_deleted","project_id":10})",
                 "invalid type: integer `10`, expected a formatted UUID string"},
        ReadCase{"project_id_null", R"({"type":"project_deleted","project_id":null})",
                 "invalid type: null, expected a formatted UUID string"},
        ReadCase{"sha256_number", R"({"type":"project_file_saved","project_id":"$P","path":"p","sha256":12})",
                 "invalid type: integer `12`, expected a string"},
        ReadCase{"camel_case_keys",
                 R"({"type":"project_fs_action_result","projectId":"$P","requestId":"r","path":"p"})",
                 "missing field `project_id`"},
        ReadCase{"action_error_without_message",
                 R"({"type":"project_fs_action_error","project_id":"$P","request_id":"r"})", "missing field `message`"},
        ReadCase{"empty_project_list", R"({"type":"project_list","projects":[]})", ""},
        ReadCase{"null_project_list", R"({"type":"project_list","projects":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"one_bad_project_fails_the_list",
                 R"({"type":"project_list","projects":[{)" + kProjectMembers + R"(},{"id":"$P","name":"m","working_dir":"/m"}]})",
                 "missing field `created_at`"},
        ReadCase{"project_in_array_form",
                 R"({"type":"project_created","project":["$P","m",null,"/m","2026-03-01T10:00:00Z"]})", ""},
        ReadCase{"project_with_null_shell_map",
                 R"({"type":"project_updated","project":{)" + kProjectMembers + R"(,"run_as_users":null}})",
                 "invalid type: null, expected a map"},
        ReadCase{"project_created_without_project", R"({"type":"project_created"})", "missing field `project`"},
        ReadCase{"project_null", R"({"type":"project_created","project":null})",
                 "invalid type: null, expected struct Project"},
        ReadCase{"deleted_in_array_form", R"(["project_deleted","$P"])", ""},
        ReadCase{"deleted_array_too_long", R"(["project_deleted","$P","$P"])",
                 "invalid length 2, expected 1 element in sequence"},
        ReadCase{"array_without_fields", R"(["project_files_changed"])",
                 "invalid length 0, expected struct variant ServerMessage::ProjectFilesChanged with 1 element"}}),
    read_name);

TEST(ProjectMessageReading, ProjectIdsInOtherFormsReadAsTheSameId) {
  for (const char* id : {"{00000000-0000-4000-8000-00000000000a}", "0000000000004000800000000000000a",
                         "00000000-0000-4000-8000-00000000000A", "urn:uuid:00000000-0000-4000-8000-00000000000a"}) {
    const auto changed =
        decoded_as<server::ProjectFilesChanged>(std::string(R"({"type":"project_files_changed","project_id":")") + id + "\"}");
    EXPECT_EQ(changed.project_id, kProject) << id;
    EXPECT_EQ(server_message_text(msg(changed)), fill(R"({"type":"project_files_changed","project_id":"$P"})"));
  }
}

TEST(ProjectMessageReading, ArrayFormOfANestedProjectTakesItsDefaults) {
  const auto created =
      decoded_as<server::ProjectCreated>(R"(["project_created",["$P","m",null,"/m","2026-03-01T12:00:00+02:00"]])");
  EXPECT_EQ(created.project, minimal_project());
}

// ---- payload form ----------------------------------------------------------------------

TEST(ProjectPayload, ProjectsListTheirKeysAlphabetically) {
  const ServerMessage list = msg(server::ProjectList{{minimal_project(), full_project()}});
  EXPECT_EQ(boost::json::serialize(server_message_to_value(list)),
            fill(R"({"projects":[)"
                 R"({"created_at":"2026-03-01T10:00:00Z","description":null,"id":"$P","last_active":null,"name":"m",)"
                 R"("node_id":null,"updated_at":"1970-01-01T00:00:00Z","working_dir":"/m"},)"
                 R"({"created_at":"2026-03-01T10:00:00Z","default_shell":"/bin/zsh","description":"d","id":"$P",)"
                 R"("last_active":"2026-03-02T08:30:00.500Z","name":"demo","node_id":"$N",)"
                 R"("run_as_users":{"*":"deploy","$N":"root"},"updated_at":"2026-03-02T09:00:00.000001Z",)"
                 R"("working_dir":"/srv/demo"}],"type":"project_list"})"));
  // The same records on the link keep their declaration order.
  EXPECT_EQ(server_message_text(list),
            fill(R"({"type":"project_list","projects":[)" + kMinimalProjectText + "," + kFullProjectText + "]}"));
}

}  // namespace
}  // namespace project_messages_test
}  // namespace marnox::protocol
