// An argument that holds a secret (a token, password, passphrase, key or code), given as
// something other than text, fails with its key and the type it wants: the value the user
// interface sent never appears in the text, whatever its kind.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/ids.hpp"

namespace json = boost::json;
using marnox::testsupport::HeadlessHost;

namespace secret_args_test {
namespace {

constexpr const char* kSecretArgsId = marnox::testsupport::node_ids::kA;
constexpr const char* kSecretArgsValue = "73015524";  // sent as a number: it must not come back

TEST(SecretArguments, TheErrorNamesKeyAndTypeNeverTheValue) {
  HeadlessHost host;
  struct Case {
    std::string cmd, args, error;
  };
  const std::string id = kSecretArgsId, s = kSecretArgsValue;
  auto framework = [](const std::string& key, const std::string& cmd, const std::string& found) {
    return "invalid args `" + key + "` for command `" + cmd + "`: invalid type: " + found + ", expected a string";
  };
  const std::string notes = R"({"enabled":true,"localDir":"d","user":"u","bucket":"b","endpoint":"e","region":"r",)";
  const std::vector<Case> cases = {
      {"set_notes_settings", notes + R"("accessKey":)" + s + "}", framework("accessKey", "set_notes_settings", "integer")},
      {"set_notes_settings", notes + R"("secretKey":-)" + s + "}", framework("secretKey", "set_notes_settings", "integer")},
      {"connect", R"({"addresses":["127.0.0.1:9"],"token":)" + s + "}", framework("token", "connect", "integer")},
      {"pair_node", R"({"addresses":["127.0.0.1:9"],"code":)" + s + "}", framework("code", "pair_node", "integer")},
      {"github_set_token", R"({"accountId":")" + id + R"(","token":)" + s + "}",
       framework("token", "github_set_token", "integer")},
      {"company_set_token", R"({"companyId":")" + id + R"(","token":)" + s + ".5}",
       framework("token", "company_set_token", "floating point")},
      {"check_remote_manifest", R"({"manifestUrl":"https://u.example/m.json","token":)" + s + "}",
       framework("token", "check_remote_manifest", "integer")},
      {"daemon_update_from_url", R"({"manifestUrl":"https://u.example/m.json","token":)" + s + "}",
       framework("token", "daemon_update_from_url", "integer")},
      {"cloud_exchange_oauth_code", R"({"code":)" + s + R"(,"state":"st"})",
       framework("code", "cloud_exchange_oauth_code", "integer")},
      {"set_openrouter_settings", R"({"apiKey":)" + s + "}", framework("apiKey", "set_openrouter_settings", "integer")},
      {"adopt_node", R"({"remoteIp":"10.0.0.9","remotePort":1,"credentialKind":"token","credential":)" + s + "}",
       framework("credential", "adopt_node", "integer")},
      {"azure_devops_set_token", R"({"accountId":")" + id + R"(","token":true})",
       framework("token", "azure_devops_set_token", "boolean")},
      // Inside a record argument too.
      {"save_profile", R"({"profile":{"name":"p","token":)" + s + "}}", framework("profile", "save_profile", "integer")},
      {"save_profile", R"({"profile":{"name":"p","cluster_token":)" + s + "}}",
       framework("profile", "save_profile", "integer")},
  };
  for (const auto& c : cases) {
    auto r = host.call(c.cmd, json::parse(c.args));
    ASSERT_FALSE(r.ok) << c.cmd << " " << c.args;
    EXPECT_EQ(r.error, c.error) << c.cmd << " " << c.args;
    EXPECT_EQ(r.error.find(kSecretArgsValue), std::string::npos) << r.error;
  }
  // A key that holds no secret still shows what it was given.
  auto plain = host.call("set_notes_settings", json::parse(notes + R"("accessKey":"k","syncIntervalSecs":"x"})"));
  EXPECT_EQ(plain.error,
            "invalid args `syncIntervalSecs` for command `set_notes_settings`: invalid type: string \"x\", expected u64");
}

}  // namespace
}  // namespace secret_args_test
