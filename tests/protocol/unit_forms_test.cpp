// The one-key object form of unit values ({"name": null}) and whether `{}` may stand for the
// null there: a rule of each domain's node messages, and never in a command argument, also
// not in the parts of one that are read by the node-message rules.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/protocol/azure_devops.hpp"
#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/plugins.hpp"
#include "marnox/protocol/ssh.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::protocol::unit_forms_test {
namespace {

const std::string kUnitFormsId = "00000000-0000-4000-8000-000000000001";

std::string github_accounts(const std::string& merge_method) {
  return R"({"type":"github_accounts","accounts":[{"id":")" + kUnitFormsId + R"(","name":"w","host_node_id":")" + kUnitFormsId +
         R"(","poll_interval_secs":60,"merge_method":)" + merge_method + R"(,"pinned":[],"hidden":[]}]})";
}
std::string plugin_status(const std::string& state) {
  return R"({"type":"plugin_status","node_id":"n","items":[{"plugin_id":"p","state":)" + state + "}]}";
}
std::string azure_token_saved(const std::string& source) {
  return R"({"type":"azure_devops_token_saved","account_id":")" + kUnitFormsId + R"(","auth":{"token_set":false,"source":)" +
         source + "}}";
}
std::string client_notice(const std::string& level) {
  return R"({"type":"client_notice","notice":{"level":)" + level + R"(,"code":"output_lagged","message":"m"}})";
}

TEST(UnitForms, NodeMessagesFollowTheirDomain) {
  struct Case {
    std::string frame, error;  // error empty: read
  };
  const std::string unit = "invalid type: map, expected unit";
  const std::vector<Case> cases = {
      // GitHub and plugin values: null alone.
      {github_accounts(R"({"squash":null})"), ""},
      {github_accounts(R"({"squash":{}})"), unit},
      {plugin_status(R"({"ready":null})"), ""},
      {plugin_status(R"({"ready":{}})"), unit},
      // Azure DevOps and the other domains take an empty object too.
      {azure_token_saved(R"({"pat":{}})"), ""},
      {azure_token_saved(R"({"pat":null})"), ""},
      {client_notice(R"({"warning":{}})"), ""},
      // Anything else under the key fails everywhere.
      {azure_token_saved(R"({"pat":{"a":1}})"), unit},
      {github_accounts(R"({"squash":1})"), "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) {
    auto r = decode_server_message(c.frame);
    if (c.error.empty())
      EXPECT_TRUE(r) << c.frame << ": " << r.error().what();
    else
      EXPECT_EQ(r ? std::string("read") : r.error().text, c.error) << c.frame;
  }
}

TEST(UnitForms, CommandArgumentsTakeNullOnly) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"vote","vote":{"approved":null}})", true},
      {R"({"kind":"vote","vote":{"approved":{}}})", false},
      {R"({"kind":"complete","strategy":{"squash":null},"delete_source_branch":null,"transition_work_items":false})",
       true},
      {R"({"kind":"complete","strategy":{"squash":{}},"delete_source_branch":null,"transition_work_items":false})",
       false},
  };
  for (const auto& c : cases) {
    ArgumentReadingScope argument;
    auto r = from_json<AzureDevopsPullAction>(c.text);
    if (c.ok)
      EXPECT_TRUE(r) << c.text << ": " << r.error().what();
    else
      EXPECT_EQ(r ? std::string("read") : r.error().text, "invalid type: map, expected unit") << c.text;
  }
  // The same values from a node keep the node's rule.
  EXPECT_TRUE(from_json<AzureDevopsPullAction>(R"({"kind":"vote","vote":{"approved":{}}})"));
}

// The text of a one-key object `{"{wire}": {value}}` read as an E, in a node message or,
// with `argument`, in a command argument; "read" when it reads.
template <class E>
std::string one_key_read(const std::string& wire, const std::string& value, bool argument = false) {
  std::optional<ArgumentReadingScope> scope;
  if (argument) scope.emplace();
  auto r = from_json<E>("{\"" + wire + "\":" + value + "}");
  return r ? std::string("read") : r.error().text;
}

// What each enumeration says its one-key value should be: "unit", and "unit variant" for the
// two of the SSH records, on both paths.
TEST(UnitForms, EachEnumerationNamesItsExpectation) {
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string error;
  };
  const Case cases[] = {
      {"SSH credential kind", [] { return one_key_read<SshCredentialKind>("key", "1"); },
       "invalid type: integer `1`, expected unit variant"},
      {"SSH credential kind, argument", [] { return one_key_read<SshCredentialKind>("password", "{}", true); },
       "invalid type: map, expected unit variant"},
      {"SSH failure reason", [] { return one_key_read<SshFailureReason>("unreachable", "\"x\""); },
       "invalid type: string \"x\", expected unit variant"},
      {"SSH failure reason, argument", [] { return one_key_read<SshFailureReason>("auth_rejected", "[]", true); },
       "invalid type: sequence, expected unit variant"},
      {"notice level", [] { return one_key_read<ClientNoticeLevel>("info", "1"); },
       "invalid type: integer `1`, expected unit"},
      {"workspace kind", [] { return one_key_read<ChatWorkspaceKind>("notes", "1"); },
       "invalid type: integer `1`, expected unit"},
      {"agent file state", [] { return one_key_read<AgentFileState>("in_sync", "true"); },
       "invalid type: boolean `true`, expected unit"},
      {"git action", [] { return one_key_read<GitAction>("push", "1"); }, "invalid type: integer `1`, expected unit"},
      {"task status", [] { return one_key_read<TaskStatus>("running", "1"); },
       "invalid type: integer `1`, expected unit"},
      {"report level, argument", [] { return one_key_read<ReportLevel>("info", "{}", true); },
       "invalid type: map, expected unit"},
      // The forms that read are the same for every enumeration.
      {"SSH credential kind, null", [] { return one_key_read<SshCredentialKind>("key", "null"); }, "read"},
      {"SSH failure reason, {}", [] { return one_key_read<SshFailureReason>("unreachable", "{}"); }, "read"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(), c.error) << c.what;
}

}  // namespace
}  // namespace marnox::protocol::unit_forms_test
