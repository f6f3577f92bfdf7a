// The project record: object and array forms, defaults only for missing members, times
// in UTC, and its two written forms (declaration order on the link, sorted in payloads).
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>

#include "project_samples.hpp"

namespace marnox::protocol {
namespace project_record_test {
namespace {

using rows::at;
using rows::fill;

Project minimal() { return rows::minimal_project(); }
Project full() { return rows::full_project(); }

// ---- reading ---------------------------------------------------------------------------

struct ProjectRead {
  const char* name;
  std::string text;
  std::string error;  // "" when it reads; a trailing '*' matches any rest
  Project expected{};
};

Project with(Project p, void (*change)(Project&)) {
  change(p);
  return p;
}

class ProjectReading : public testing::TestWithParam<ProjectRead> {};

TEST_P(ProjectReading, ReadsOrFailsWithItsText) {
  auto got = from_json<Project>(fill(GetParam().text));
  if (GetParam().error.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error().what();
    EXPECT_EQ(*got, GetParam().expected) << debug_text(*got);
  } else {
    ASSERT_FALSE(got.has_value()) << debug_text(*got);
    const std::string& want = GetParam().error;
    if (want.back() == '*') EXPECT_EQ(got.error().what().substr(0, want.size() - 1), want.substr(0, want.size() - 1));
    else EXPECT_EQ(got.error().what(), want);
  }
}

const std::string kMinimal = R"({"id":"$P","name":"m","working_dir":"/m","created_at":"2026-03-01T10:00:00Z")";

INSTANTIATE_TEST_SUITE_P(
    Project, ProjectReading,
    testing::ValuesIn(std::vector<ProjectRead>{
        ProjectRead{"required_members_only", kMinimal + "}", "", minimal()},
        ProjectRead{"every_member",
                    R"({"id":"$P","name":"demo","description":"d","working_dir":"/srv/demo",)"
                    R"("created_at":"2026-03-01T10:00:00Z","last_active":"2026-03-02T08:30:00.500Z",)"
                    R"("updated_at":"2026-03-02T09:00:00.000001Z","node_id":"$N",)"
                    R"("run_as_users":{"*":"deploy","$N":"root"},"default_shell":"/bin/zsh"})",
                    "", full()},
        ProjectRead{"members_in_any_order",
                    R"({"created_at":"2026-03-01T10:00:00Z","working_dir":"/m","name":"m","id":"$P"})", "", minimal()},
        ProjectRead{"nulls_for_the_optionals",
                    kMinimal + R"(,"description":null,"last_active":null,"node_id":null,"default_shell":null})", "",
                    minimal()},
        ProjectRead{"unknown_members_are_skipped",
                    kMinimal + R"(,"future":{"deep":[1,{"x":null}]},"Name":5,"runAsUsers":null})", "", minimal()},
        ProjectRead{"offset_time_becomes_utc",
                    R"({"id":"$P","name":"m","working_dir":"/m","created_at":"2026-03-01T12:00:00+02:00"})", "",
                    minimal()},
        ProjectRead{"braced_upper_case_id",
                    R"({"id":"{00000000-0000-4000-8000-00000000000A}","name":"m","working_dir":"/m",)"
                    R"("created_at":"2026-03-01T10:00:00Z"})",
                    "", minimal()},
        ProjectRead{"urn_node_id", kMinimal + R"(,"node_id":"urn:uuid:$N"})", "",
                    with(minimal(), [](Project& p) { p.node_id = rows::kNode; })},
        ProjectRead{"empty_texts_stay_texts", kMinimal + R"(,"description":"","default_shell":""})", "",
                    with(minimal(), [](Project& p) { p.description = ""; p.default_shell = ""; })},
        ProjectRead{"missing_created_at", R"({"id":"$P","name":"m","working_dir":"/m"})",
                    "missing field `created_at`"},
        ProjectRead{"missing_id_named_first", R"({"name":"m"})", "missing field `id`"},
        ProjectRead{"repeated_member", kMinimal + R"(,"name":"m"})", "duplicate field `name`"},
        ProjectRead{"null_updated_at", kMinimal + R"(,"updated_at":null})",
                    "invalid type: null, expected an RFC 3339 formatted date and time string"},
        ProjectRead{"null_run_as_users", kMinimal + R"(,"run_as_users":null})",
                    "invalid type: null, expected a map"},
        ProjectRead{"run_as_user_not_text", kMinimal + R"(,"run_as_users":{"*":1}})",
                    "invalid type: integer `1`, expected a string"},
        ProjectRead{"null_name", R"({"id":"$P","name":null,"working_dir":"/m","created_at":"2026-03-01T10:00:00Z"})",
                    "invalid type: null, expected a string"},
        ProjectRead{"time_without_zone", R"({"id":"$P","name":"m","working_dir":"/m","created_at":"2026-03-01T10:00:00"})",
                    R"(invalid value: string "2026-03-01T10:00:00", expected an RFC 3339 formatted date and time string)"},
        ProjectRead{"node_id_not_a_uuid", kMinimal + R"(,"node_id":"node-1"})",
                    "UUID parsing failed: invalid character: *"},
        ProjectRead{"id_as_number", R"({"id":7,"name":"m","working_dir":"/m","created_at":"2026-03-01T10:00:00Z"})",
                    "invalid type: integer `7`, expected a formatted UUID string"},
        ProjectRead{"not_an_object", R"("demo")", R"(invalid type: string "demo", expected struct Project)"},
        // Array form: the fields by position; it may stop after created_at, but description
        // must then stand in its place.
        ProjectRead{"array_of_five", R"(["$P","m",null,"/m","2026-03-01T10:00:00Z"])", "", minimal()},
        ProjectRead{"array_of_all_ten",
                    R"(["$P","demo","d","/srv/demo","2026-03-01T10:00:00Z","2026-03-02T08:30:00.500Z",)"
                    R"("2026-03-02T09:00:00.000001Z","$N",{"*":"deploy","$N":"root"},"/bin/zsh"])",
                    "", full()},
        ProjectRead{"array_stopping_after_updated_at",
                    R"(["$P","m",null,"/m","2026-03-01T10:00:00Z",null,"2026-03-01T10:00:00Z"])", "",
                    with(minimal(), [](Project& p) { p.updated_at = p.created_at; })},
        ProjectRead{"array_of_four", R"(["$P","m",null,"/m"])",
                    "invalid length 4, expected struct Project with 10 elements"},
        ProjectRead{"array_without_description", R"(["$P","m","/m","2026-03-01T10:00:00Z"])",
                    "invalid length 4, expected struct Project with 10 elements"},
        ProjectRead{"array_null_updated_at", R"(["$P","m",null,"/m","2026-03-01T10:00:00Z",null,null])",
                    "invalid type: null, expected an RFC 3339 formatted date and time string"},
        ProjectRead{"array_of_eleven",
                    R"(["$P","m",null,"/m","2026-03-01T10:00:00Z",null,"2026-03-01T10:00:00Z",null,{},null,1])",
                    "invalid length 11, expected 10 elements in sequence"}}),
    [](const testing::TestParamInfo<ProjectRead>& info) { return std::string(info.param.name); });

// ---- writing ---------------------------------------------------------------------------

struct ProjectWrite {
  const char* name;
  Project project;
  std::string text;   // the link's form, declaration order
  std::string value;  // the payload form, keys in byte order
};

class ProjectWriting : public testing::TestWithParam<ProjectWrite> {};

TEST_P(ProjectWriting, TextInDeclarationOrderAndPayloadSorted) {
  EXPECT_EQ(to_json(GetParam().project), fill(GetParam().text));
  EXPECT_EQ(boost::json::serialize(to_json_value(GetParam().project)), fill(GetParam().value));
  auto back = from_json<Project>(fill(GetParam().value));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, GetParam().project);
}

INSTANTIATE_TEST_SUITE_P(
    Project, ProjectWriting,
    testing::ValuesIn(std::vector<ProjectWrite>{
        ProjectWrite{"defaults_left_out_or_null", minimal(), rows::kMinimalProjectText,
                     R"({"created_at":"2026-03-01T10:00:00Z","description":null,"id":"$P","last_active":null,)"
                     R"("name":"m","node_id":null,"updated_at":"1970-01-01T00:00:00Z","working_dir":"/m"})"},
        ProjectWrite{"every_field", full(), rows::kFullProjectText,
                     R"({"created_at":"2026-03-01T10:00:00Z","default_shell":"/bin/zsh","description":"d","id":"$P",)"
                     R"("last_active":"2026-03-02T08:30:00.500Z","name":"demo","node_id":"$N",)"
                     R"("run_as_users":{"*":"deploy","$N":"root"},"updated_at":"2026-03-02T09:00:00.000001Z",)"
                     R"("working_dir":"/srv/demo"})"},
        ProjectWrite{"nanoseconds_and_an_empty_shell",
                     with(minimal(),
                          [](Project& p) {
                            p.created_at = at("1999-12-31T23:59:59.123456789-01:30");
                            p.default_shell = "";
                          }),
                     R"({"id":"$P","name":"m","description":null,"working_dir":"/m","created_at":"2000-01-01T01:29:59.123456789Z",)"
                     R"("last_active":null,"updated_at":"1970-01-01T00:00:00Z","node_id":null,"default_shell":""})",
                     R"({"created_at":"2000-01-01T01:29:59.123456789Z","default_shell":"","description":null,"id":"$P",)"
                     R"("last_active":null,"name":"m","node_id":null,"updated_at":"1970-01-01T00:00:00Z","working_dir":"/m"})"}}),
    [](const testing::TestParamInfo<ProjectWrite>& info) { return std::string(info.param.name); });

TEST(ProjectDebug, NamesEveryFieldInDeclarationOrder) {
  EXPECT_EQ(debug_text(minimal()),
            std::string("Project { id: ") + rows::kProjectText +
                R"(, name: "m", description: None, working_dir: "/m", created_at: 2026-03-01T10:00:00Z, )"
                R"(last_active: None, updated_at: 1970-01-01T00:00:00Z, node_id: None, run_as_users: {}, )"
                R"(default_shell: None })");
}

}  // namespace
}  // namespace project_record_test
}  // namespace marnox::protocol
