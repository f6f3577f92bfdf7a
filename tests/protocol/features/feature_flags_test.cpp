// The feature-flag records and the `feature_flags` message as nodes send them: defaults,
// the omitted remote state, tag texts and indexes, the numeric ranges, the sorted overrides
// and every form that drops the message whole; and the request this client writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marnox/protocol/features.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {
namespace feature_flags_test {
namespace {

std::string flags_message(const std::string& flags, const std::string& cluster = "{}") {
  return R"({"type":"feature_flags","flags":)" + flags + R"(,"cluster":)" + cluster + "}";
}

// The event payload of a message read from `text`, or the decode error.
std::string payload_of(const std::string& text) {
  auto m = decode_server_message(text);
  if (!m) return "error: " + m.error().text;
  std::string out;
  write_event_payload(*m, out);
  return out;
}

TEST(FeatureFlags, PayloadOfReadMessages) {
  struct Case {
    std::string text;
    std::string payload;
  };
  const std::string empty_cluster = R"("cluster":{"early_access":false,"overrides":{},"updated_at":0})";
  const std::vector<Case> cases = {
      {flags_message("[]"), R"({)" + empty_cluster + R"(,"flags":[]})"},
      // no remote and a null remote alike: no key
      {flags_message(R"([{"id":"a","enabled":true,"source":"default"},{"id":"b","enabled":false,"source":"node","remote":null}])"),
       R"({)" + empty_cluster +
           R"(,"flags":[{"enabled":true,"id":"a","source":"default"},{"enabled":false,"id":"b","source":"node"}]})"},
      {flags_message(R"([{"remote":{"percent":40,"state":2},"source":{"remote":null},"enabled":true,"id":"r","x":[]}])"),
       R"({)" + empty_cluster +
           R"(,"flags":[{"enabled":true,"id":"r","remote":{"percent":40,"state":"rollout"},"source":"remote"}]})"},
      {flags_message(R"([{"id":"o","enabled":true,"source":{"early_access":{}},"remote":{"state":"on","percent":40}}])"),
       R"({)" + empty_cluster +
           R"(,"flags":[{"enabled":true,"id":"o","remote":{"state":"on"},"source":"early_access"}]})"},
      {flags_message(R"([{"id":"p","enabled":true,"source":"cluster","remote":{"state":"rollout","percent":150}}])"),
       R"({)" + empty_cluster +
           R"(,"flags":[{"enabled":true,"id":"p","remote":{"percent":150,"state":"rollout"},"source":"cluster"}]})"},
      {flags_message("[]", R"({"overrides":{"b":true,"a":true,"a":false},"updated_at":-5,"early_access":true,"n":1})"),
       R"({"cluster":{"early_access":true,"overrides":{"a":false,"b":true},"updated_at":-5},"flags":[]})"},
      {flags_message("[]", R"({"updated_at":9223372036854775807})"),
       R"({"cluster":{"early_access":false,"overrides":{},"updated_at":9223372036854775807},"flags":[]})"},
      {R"(["feature_flags",[["i",true,"remote",{"state":"beta"}],["j",false,"default"]],[true,{"z":true}]])",
       R"({"cluster":{"early_access":true,"overrides":{"z":true},"updated_at":0},"flags":[)"
       R"({"enabled":true,"id":"i","remote":{"state":"beta"},"source":"remote"},{"enabled":false,"id":"j","source":"default"}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(payload_of(c.text), c.payload) << c.text;
}

TEST(FeatureFlags, DroppedWhole) {
  struct Case {
    std::string text;
    std::string error;  // exact, or its start when it ends in a space
  };
  const std::string flag_ok = R"({"id":"a","enabled":true,"source":"default"})";
  auto with_remote = [](const std::string& remote) {
    return flags_message(R"([{"id":"a","enabled":true,"source":"remote","remote":)" + remote + "}]");
  };
  const std::vector<Case> cases = {
      {R"({"type":"feature_flags","flags":[]})", "missing field `cluster`"},
      {R"({"type":"feature_flags","cluster":{}})", "missing field `flags`"},
      {flags_message("[{}]"), "missing field `id`"},
      {flags_message(R"([{"id":"a","source":"node"}])"), "missing field `enabled`"},
      {flags_message("[" + flag_ok + R"(,{"id":"b","enabled":true}])"), "missing field `source`"},
      {flags_message(R"([{"id":"a","enabled":null,"source":"node"}])"), "invalid type: null, expected a boolean"},
      {flags_message(R"([{"id":"a","id":"b","enabled":true,"source":"node"}])"), "duplicate field `id`"},
      {flags_message(R"([{"id":"a","enabled":true,"source":"Remote"}])"),
       "unknown variant `Remote`, expected one of `default`, `remote`, `early_access`, `cluster`, `node`"},
      {flags_message(R"([{"id":"a","enabled":true,"source":3}])"), "invalid type: integer `3`, expected string or map"},
      {flags_message(R"([{"id":"a","enabled":true,"source":{}}])"), "invalid value: map, expected map with a single key"},
      {with_remote(R"({"state":"rollout"})"), "missing field `percent`"},
      {with_remote(R"({"state":"rollout","percent":300})"), "invalid value: integer `300`, expected u8"},
      {with_remote(R"({"state":"rollout","percent":-1})"), "invalid value: integer `-1`, expected u8"},
      {with_remote(R"({"state":"rollout","percent":1.5})"), "invalid type: floating point `1.5`, expected u8"},
      {with_remote(R"({"state":4})"), "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {with_remote(R"({"state":"paused"})"), "unknown variant `paused`, expected one of `off`, `beta`, `rollout`, `on`"},
      {with_remote(R"({"state":"on","state":"off"})"), "duplicate field `state`"},
      {with_remote(R"({"percent":5})"), "missing field `state`"},
      {with_remote(R"("on")"), "invalid type: string \"on\", expected internally tagged enum RemoteFlagState"},
      {flags_message("[]", R"({"overrides":null})"), "invalid type: null, expected a map"},
      {flags_message("[]", R"({"overrides":{"a":1}})"), "invalid type: integer `1`, expected a boolean"},
      {flags_message("[]", R"({"updated_at":1.5})"), "invalid type: floating point `1.5`, expected i64"},
      {flags_message("[]", R"({"updated_at":9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {flags_message("{}"), "invalid type: map, expected a sequence"},
      {R"(["feature_flags",[]])", "invalid length 1, expected struct variant ServerMessage::FeatureFlags with 2 elements"},
      {flags_message(R"([["a",true]])"), "invalid length 2, expected struct ResolvedFeature with 4 elements"},
      {flags_message(R"([{"id":"a","enabled":true,"source":"remote","remote":["rollout"]}])"),
       "invalid length 0, expected struct variant RemoteFlagState::Rollout with 1 element"},
  };
  for (const auto& c : cases) {
    const std::string got = payload_of(c.text);
    const std::string want = "error: " + c.error;
    if (c.error.ends_with(" ")) EXPECT_TRUE(got.starts_with(want)) << c.text << " -> " << got;
    else EXPECT_EQ(got, want) << c.text;
  }
}

TEST(FeatureFlags, RequestSortsOverrides) {
  auto text = encode_client_message(ClientMessage(client::SetClusterFeatureConfig{true, {{"b", true}, {"a", false}}}));
  EXPECT_EQ(text.value(), R"({"type":"set_cluster_feature_config","early_access":true,"overrides":{"a":false,"b":true}})");
  text = encode_client_message(ClientMessage(client::SetClusterFeatureConfig{false, {}}));
  EXPECT_EQ(text.value(), R"({"type":"set_cluster_feature_config","early_access":false,"overrides":{}})");
}

TEST(FeatureFlags, DiagnosticTextNamesVariants) {
  ResolvedFeature f{"x", true, FeatureSource::EarlyAccess, RemoteFlagState{RemoteFlagRollout{7}}};
  const std::string text = debug_text(f);
  for (const char* part : {"ResolvedFeature", "EarlyAccess", "Rollout"})
    EXPECT_NE(text.find(part), std::string::npos) << text;
}

}  // namespace
}  // namespace feature_flags_test
}  // namespace marnox::protocol
