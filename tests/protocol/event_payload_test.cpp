// The payload of a message's standard event, written in one pass: every declared field,
// absent and omitted ones as null, keys in byte order at every level, no tag. Checked
// against exact texts, and against the value form (to_json_value) with the missing keys
// filled with null and the members sorted, for every alternative of the catalogue.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "marnox/protocol/domains.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace event_payload_test {
namespace {

namespace json = boost::json;

const Uuid kSession = Uuid::parse(marnox::testsupport::node_ids::kA).value();

std::string payload_of(const ServerMessage& msg) {
  std::string out;
  write_event_payload(msg, out);
  return out;
}

// The payload the value form gives: the message's JSON value less its tag, every key of
// `keys` that the value leaves out as null, members sorted, numbers and strings as
// boost::json writes them.
std::string from_value_form(const ServerMessage& msg, const std::vector<std::string>& keys) {
  json::object o = to_json_value(msg).as_object();
  o.erase("type");
  for (const auto& k : keys)
    if (!o.contains(k)) o[k] = nullptr;
  std::vector<const json::key_value_pair*> members;
  for (const auto& kv : o) members.push_back(&kv);
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) out.push_back(',');
    out += json::serialize(json::string_view(members[i]->key()));
    out.push_back(':');
    out += json::serialize(members[i]->value());
  }
  out.push_back('}');
  return out;
}

std::vector<std::string> keys_of(const std::string& payload) {
  std::vector<std::string> keys;
  const json::value v = json::parse(payload);
  for (const auto& kv : v.as_object()) keys.emplace_back(kv.key());
  return keys;
}

struct PayloadCase {
  const char* name;
  ServerMessage msg;
  std::string payload;
};

ServerMessage plugin_error_without_id() {
  server::PluginError m;
  m.message = "gone";
  return m;
}

ServerMessage notice(std::optional<std::string> detail) {
  server::ClientNotice m;
  m.notice.level = ClientNoticeLevel::Warning;
  m.notice.code = ClientNoticeCode::OutputLagged;
  m.notice.message = "slow";
  m.notice.detail = std::move(detail);
  return m;
}

ServerMessage output(std::string data) {
  server::Output m;
  m.session_id = kSession;
  m.seq = 18446744073709551615u;
  m.data = std::move(data);
  return m;
}

ServerMessage chunk() {
  server::FsChunk m;
  m.request_id = "r1";
  m.node_id = "n";
  m.data.bytes = {0, 1, 254, 255};
  m.offset = 4;
  m.total_size = 8;
  m.eof = true;
  return m;
}

ServerMessage clients() {
  server::ClientList m;
  ConnectedClientInfo c;
  c.connection_id = "c-1";
  c.kind = ClientKindApp{std::string("linux"), std::nullopt};
  c.peer = "10.0.0.9:4100";
  c.connected_at = -7;
  m.clients.push_back(c);
  return m;
}

ServerMessage tags() {
  server::SessionTagsUpdated m;
  m.session_id = kSession;
  m.tags = {"b", "a"};
  return m;
}

const PayloadCase kCases[] = {
    // The field the text form leaves out when absent is still a key, as null.
    {"omitted_when_absent", plugin_error_without_id(), R"({"message":"gone","plugin_id":null})"},
    // Nested records keep their own omissions; their members are sorted too.
    {"nested_omits", notice(std::nullopt), R"({"notice":{"code":"output_lagged","level":"warning","message":"slow"}})"},
    {"nested_present", notice("d"),
     R"({"notice":{"code":"output_lagged","detail":"d","level":"warning","message":"slow"}})"},
    {"escapes_and_u64", output(std::string("a\"\\\b\f\n\r\t\x01\x1f\x7f/\xc3\xa9", 14)),
     "{\"data\":\"a\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/\xc3\xa9\",\"seq\":18446744073709551615,"
     "\"session_id\":\"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab\"}"},
    {"base64_and_bools", chunk(),
     R"({"data":"AAH+/w==","eof":true,"node_id":"n","offset":4,"request_id":"r1","total_size":8})"},
    // A nested tagged value puts its tag among its sorted members.
    {"nested_tagged", clients(),
     R"({"clients":[{"connected_at":-7,"connection_id":"c-1","kind":{"app_version":null,"kind":"app","platform":"linux"},"name":null,"peer":"10.0.0.9:4100"}]})"},
    // Lists keep their order.
    {"list_order", tags(), R"({"session_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab","tags":["b","a"]})"},
    {"no_fields", ServerMessage{server::KeepaliveAck{}}, "{}"},
};

class EventPayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(EventPayload, ExactText) {
  const auto& c = GetParam();
  const std::string got = payload_of(c.msg);
  EXPECT_EQ(got, c.payload);
  EXPECT_EQ(got, from_value_form(c.msg, keys_of(got)));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventPayload, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every alternative, default-constructed: the one-pass payload has the content and the
// bytes of the value form, null-filled and sorted.
TEST(EventPayloadAll, MatchesTheValueForm) {
  for (std::size_t i = 0; i < ServerMessage::size; ++i) {
    const ServerMessage msg = ServerMessage::adopt(i, ServerMessage::ops(i).make());
    const std::string got = payload_of(msg);
    ASSERT_TRUE(json::parse(got).is_object()) << got;
    EXPECT_EQ(got, from_value_form(msg, keys_of(got))) << kServerMessageTags[i];
  }
}

}  // namespace
}  // namespace event_payload_test
}  // namespace marnox::protocol
