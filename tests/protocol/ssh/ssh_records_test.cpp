// The SSH records as nodes send them and as commands take them: defaults, omissions, the
// tagged authentication method (text or index tag), the two enumerations, timestamps in any
// offset, the array form, and the argument reading of parsed values.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/ssh.hpp"

namespace marnox::protocol::ssh_records {
namespace {

using namespace fixed_ids;

// The tables of this file as record_cases rows: a refusal's text, or what a record that
// reads is written back as.
struct Refused {
  std::string json;
  std::string error;  // the whole text, or its start when it ends in ": "
};

template <class T>
void expect_refuses(const std::vector<Refused>& cases) {
  std::vector<record_cases::RecordCase> rows;
  for (const auto& c : cases) rows.push_back({c.json, "!" + c.error});
  record_cases::check_cases_with_ids<T>(rows);
}

struct RoundTrip {
  std::string json;
  std::string written;
};

template <class T>
void expect_round_trips(const std::vector<RoundTrip>& cases) {
  std::vector<record_cases::RecordCase> rows;
  for (const auto& c : cases) rows.push_back({c.json, c.written});
  record_cases::check_cases_with_ids<T>(rows);
}

const std::string kTimes = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z")";
std::string conn(const std::string& middle) {
  return R"({"id":"$A","name":"web","host":"h","username":"u",)" + middle + kTimes + "}";
}
const std::string kAgentWritten =
    R"({"id":"$A","node_id":null,"name":"web","host":"h","port":22,"username":"u","auth":{"method":"agent"},)"
    R"("extra_args":[],)" + kTimes + "}";

TEST(SshConnection, DefaultsAndOmissions) {
  expect_round_trips<SshConnection>({
      // port 22, empty extra_args and a null node_id filled in; no remote_dir key
      {conn(R"("auth":{"method":"agent"},)"), kAgentWritten},
      {conn(R"("remote_dir":null,"auth":{"method":"agent"},)"), kAgentWritten},
      {conn(R"("node_id":null,"auth":{"method":"agent"},"extra":{"x":[1]},)"), kAgentWritten},
      // an empty remote_dir is a value
      {conn(R"("remote_dir":"","port":0,"node_id":"$B","auth":{"method":"agent"},"extra_args":["-A","-v"],)"),
       R"({"id":"$A","node_id":"$B","name":"web","host":"h","port":0,"username":"u","remote_dir":"",)"
       R"("auth":{"method":"agent"},"extra_args":["-A","-v"],)" + kTimes + "}"},
      {conn(R"("port":65535,"remote_dir":"/srv","auth":{"method":"agent"},)"),
       R"({"id":"$A","node_id":null,"name":"web","host":"h","port":65535,"username":"u","remote_dir":"/srv",)"
       R"("auth":{"method":"agent"},"extra_args":[],)" + kTimes + "}"},
  });
}

TEST(SshConnection, RefusedForms) {
  expect_refuses<SshConnection>({
      {"{}", "missing field `id`"},
      {conn(""), "missing field `auth`"},
      {R"({"id":"$A","name":"n","host":"h","auth":{"method":"agent"},)" + kTimes + "}", "missing field `username`"},
      {conn(R"("port":null,"auth":{"method":"agent"},)"), "invalid type: null, expected u16"},
      {conn(R"("port":65536,"auth":{"method":"agent"},)"), "invalid value: integer `65536`, expected u16"},
      {conn(R"("port":-1,"auth":{"method":"agent"},)"), "invalid value: integer `-1`, expected u16"},
      {conn(R"("extra_args":null,"auth":{"method":"agent"},)"), "invalid type: null, expected a sequence"},
      {conn(R"("name":"again","auth":{"method":"agent"},)"), "duplicate field `name`"},
      {conn(R"("auth":null,)"), "invalid type: null, expected internally tagged enum SshAuthMethod"},
      // a wrong type is reported before a missing required key
      {R"({"id":"$A","name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"nope"})", "UUID parsing failed: "},
      {conn(R"("auth":{"method":"agent"},"created_at":"2026-01-02T03:04:05Z",)"), "duplicate field `created_at`"},
      {R"({"id":"$A","name":"web","host":"h","username":"u","auth":{"method":"agent"},"created_at":"yesterday"})",
       "invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
      {"[]", "invalid length 0, expected struct SshConnection with 11 elements"},
      {R"(["$A",null,"web","h",22,"u"])", "invalid length 7, expected struct SshConnection with 11 elements"},
      {"5", "invalid type: integer `5`, expected struct SshConnection"},
  });
}

TEST(SshConnection, ArrayFormTakesTrailingDefaults) {
  auto r = from_json<SshConnection>(
      sub(R"(["$A",null,"web","h",2222,"u",null,{"method":"password"},["-v"],"2026-01-02T03:04:05Z","2026-01-02T03:04:06Z"])"));
  ASSERT_TRUE(r.has_value()) << r.error().what();
  EXPECT_EQ(r->port, 2222);
  EXPECT_EQ(r->auth, SshAuthMethod{SshAuthPassword{}});
  EXPECT_EQ(r->extra_args, std::vector<std::string>{"-v"});
}

TEST(SshConnection, TimestampsAreUtcWithTheShortestExactFraction) {
  struct Case {
    const char* read;
    const char* written;
  };
  for (const Case& c : std::vector<Case>{
           {"2026-03-01T11:30:00+02:00", "2026-03-01T09:30:00Z"},
           {"2026-03-01T09:30:00.5Z", "2026-03-01T09:30:00.500Z"},
           {"2026-03-01T09:30:00.000001Z", "2026-03-01T09:30:00.000001Z"},
           {"2026-03-01T09:30:00.000000001Z", "2026-03-01T09:30:00.000000001Z"},
           {"2026-03-01T09:30:00.000Z", "2026-03-01T09:30:00Z"},
       }) {
    auto r = from_json<SshCredential>(sub(std::string(R"({"id":"$A","name":"k","kind":"key","created_at":")") + c.read +
                                          R"(","updated_at":")" + c.read + R"("})"));
    ASSERT_TRUE(r.has_value()) << c.read << " -> " << r.error().what();
    EXPECT_EQ(r->created_at.to_rfc3339(), c.written) << c.read;
  }
}

TEST(SshAuthMethod, VariantsByTagAndIndex) {
  expect_round_trips<SshAuthMethod>({
      {R"({"method":"agent","key_path":"/k"})", R"({"method":"agent"})"},
      {R"({"key_path":"/k","method":"key_file"})", R"({"method":"key_file","key_path":"/k","passphrase_set":false})"},
      {R"({"method":1,"key_path":"/k","passphrase_set":true})",
       R"({"method":"key_file","key_path":"/k","passphrase_set":true})"},
      {R"({"method":"key_stored"})", R"({"method":"key_stored","key_set":false,"passphrase_set":false})"},
      {R"({"method":2,"key_set":true})", R"({"method":"key_stored","key_set":true,"passphrase_set":false})"},
      {R"({"method":"password"})", R"({"method":"password","password_set":false})"},
      {R"({"method":3,"password_set":true})", R"({"method":"password","password_set":true})"},
      {R"({"method":"saved_key","credential_id":"$B"})", R"({"method":"saved_key","credential_id":"$B"})"},
      {R"({"method":5,"credential_id":"$B","other":1})", R"({"method":"saved_password","credential_id":"$B"})"},
      {R"({"method":0})", R"({"method":"agent"})"},
  });
}

TEST(SshAuthMethod, RefusedForms) {
  const std::string six = "one of `agent`, `key_file`, `key_stored`, `password`, `saved_key`, `saved_password`";
  expect_refuses<SshAuthMethod>({
      {R"({"method":"key_file"})", "missing field `key_path`"},
      {R"({"method":"saved_key"})", "missing field `credential_id`"},
      {R"({"method":"saved_password","credential_id":"x"})", "UUID parsing failed: "},
      {R"({"key_path":"/k","passphrase_set":true})", "missing field `method`"},
      {R"({"method":"agent","method":"agent"})", "duplicate field `method`"},
      {R"({"method":"Agent"})", "unknown variant `Agent`, expected " + six},
      {R"({"method":6})", "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {R"({"method":null})", "invalid type: null, expected variant identifier"},
      {R"({"method":"password","password_set":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"method":"key_file","key_path":"/k","key_path":"/j"})", "duplicate field `key_path`"},
      {R"("agent")", "invalid type: string \"agent\", expected internally tagged enum SshAuthMethod"},
  });
}

TEST(SshCredential, DefaultsAndRefusals) {
  expect_round_trips<SshCredential>({
      {R"({"id":"$A","name":"k","kind":"key",)" + kTimes + "}",
       R"({"id":"$A","node_id":null,"name":"k","kind":"key","passphrase_set":false,)" + kTimes + "}"},
      {R"({"id":"$A","node_id":"$B","name":"p","kind":{"password":null},"passphrase_set":true,)" + kTimes + "}",
       R"({"id":"$A","node_id":"$B","name":"p","kind":"password","passphrase_set":true,)" + kTimes + "}"},
      {R"({"id":"$A","name":"p","kind":{"key":{}},)" + kTimes + "}",
       R"({"id":"$A","node_id":null,"name":"p","kind":"key","passphrase_set":false,)" + kTimes + "}"},
  });
  expect_refuses<SshCredential>({
      {R"({"id":"$A","name":"k",)" + kTimes + "}", "missing field `kind`"},
      {R"({"id":"$A","name":"k","kind":"Key",)" + kTimes + "}", "unknown variant `Key`, expected `key` or `password`"},
      {R"({"id":"$A","name":"k","kind":{"key":1},)" + kTimes + "}", "invalid type: integer `1`, expected unit variant"},
      {R"({"id":"$A","name":"k","kind":{"key":null,"password":null},)" + kTimes + "}",
       "invalid value: map, expected map with a single key"},
      {R"({"id":"$A","name":"k","kind":3,)" + kTimes + "}", "invalid type: integer `3`, expected string or map"},
      {R"({"id":"$A","name":"k","kind":"key","passphrase_set":null,)" + kTimes + "}",
       "invalid type: null, expected a boolean"},
      {R"(["$A",null,"k"])", "invalid length 3, expected struct SshCredential with 7 elements"},
  });
}

TEST(SshFailureReason, TextsOnly) {
  EXPECT_EQ(from_json<SshFailureReason>(R"("host_key_changed")").value(), SshFailureReason::HostKeyChanged);
  auto r = from_json<SshFailureReason>(R"("timeout")");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "unknown variant `timeout`, expected one of `auth_rejected`, `host_key_changed`, `unreachable`");
  EXPECT_EQ(to_json(SshFailureReason::Unreachable), R"("unreachable")");
}

// Command arguments arrive parsed: a repeated key keeps its last value, and a unit variant's
// one-key object form takes only null.
TEST(SshRecordArguments, ParsedValues) {
  ArgumentReadingScope scope;
  auto c = from_json_value<SshCredential>(boost::json::parse(
      sub(R"({"id":"$A","name":"first","name":"last","kind":{"key":null},)" + kTimes + "}")));
  ASSERT_TRUE(c.has_value()) << c.error().what();
  EXPECT_EQ(c->name, "last");
  auto refused = from_json_value<SshCredential>(
      boost::json::parse(sub(R"({"id":"$A","name":"k","kind":{"key":{}},)" + kTimes + "}")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text.starts_with("invalid type: map, expected ")) << refused.error().text;
}

TEST(SshRecords, DiagnosticTextNamesVariants) {
  SshConnection c;
  c.id = kIdA;
  c.auth = SshAuthKeyFile{"/k", true};
  const std::string text = debug_text(c);
  EXPECT_NE(text.find("SshConnection"), std::string::npos) << text;
  EXPECT_NE(text.find("KeyFile"), std::string::npos) << text;
  EXPECT_NE(debug_text(SshCredentialKind::Password).find("Password"), std::string::npos);
}

}  // namespace
}  // namespace marnox::protocol::ssh_records
