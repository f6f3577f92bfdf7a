// The payload of a message's standard event, written in one pass: every declared field,
// absent and omitted ones as null, keys in byte order at every level, no tag. Checked
// against exact texts, and against the value form (to_json_value) with the missing keys
// filled with null and the members sorted, for every alternative of the catalogue.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <functional>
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

// ---- a route's edits, in the same pass ------------------------------------------------------

ServerMessage tls_ack(std::optional<std::string> node, std::string message) {
  server::TlsSetupAck m;
  m.node_id = std::move(node);
  m.message = std::move(message);
  return m;
}

ServerMessage note_bytes() {
  server::NoteBinary m;
  m.path = "a.png";
  m.data.bytes = {0, 1, 254, 255};
  m.mime = "image/png";
  m.sha256 = "h";
  return m;
}

ServerMessage provider_settings() {
  server::OpenRouterSettings m;
  m.settings.api_key_set = true;
  m.settings.api_key_source = OpenRouterApiKeySource::Config;
  return m;
}

struct EditCase {
  const char* name;
  ServerMessage msg;
  PayloadEdit edit;
  std::string payload;
};

const EditCase kEditCases[] = {
    // An added text goes to its key's place: first, between two fields, last; a field of
    // its key gives way to it.
    {"added_first", tls_ack("n1", "m"), {.added = "action", .added_text = "enable_tls"},
     R"({"action":"enable_tls","message":"m","node_id":"n1","ok":false})"},
    {"added_between", tls_ack("n1", "m"), {.added = "note", .added_text = "x"},
     R"({"message":"m","node_id":"n1","note":"x","ok":false})"},
    {"added_last", tls_ack(std::nullopt, "m"), {.added = "zz", .added_text = ""},
     R"({"message":"m","node_id":null,"ok":false,"zz":""})"},
    {"added_replaces_field", tls_ack("n1", "m"), {.added = "ok", .added_text = "yes"},
     R"({"message":"m","node_id":"n1","ok":"yes"})"},
    {"added_text_escaped", tls_ack("n1", "m"), {.added = "action", .added_text = "a\"\n\x01"},
     R"({"action":"a\"\n\u0001","message":"m","node_id":"n1","ok":false})"},
    // A renamed member keeps its value and goes to its new key's place.
    {"renamed_in_place", note_bytes(), {.renamed = "data", .renamed_to = "data_base64"},
     R"({"data_base64":"AAH+/w==","mime":"image/png","node_id":null,"path":"a.png","sha256":"h"})"},
    {"renamed_moves", tls_ack("n1", "m\""), {.renamed = "message", .renamed_to = "zmessage"},
     R"({"node_id":"n1","ok":false,"zmessage":"m\""})"},
    {"renamed_over_a_field", tls_ack("n1", "m"), {.renamed = "message", .renamed_to = "ok"},
     R"({"node_id":"n1","ok":"m"})"},
    {"renamed_missing", tls_ack("n1", "m"), {.renamed = "nope", .renamed_to = "a"},
     R"({"message":"m","node_id":"n1","ok":false})"},
    // Both edits, in either order of their keys.
    {"renamed_then_added", tls_ack("n1", "m"), {.renamed = "ok", .renamed_to = "a", .added = "b", .added_text = "t"},
     R"({"a":false,"b":"t","message":"m","node_id":"n1"})"},
    {"added_then_renamed", tls_ack("n1", "m"), {.renamed = "ok", .renamed_to = "b", .added = "a", .added_text = "t"},
     R"({"a":"t","b":false,"message":"m","node_id":"n1"})"},
    // One member's value alone, in its own form.
    {"alone_record", provider_settings(), {.alone = "settings"}, R"({"api_key_set":true,"api_key_source":"config"})"},
    {"alone_text", tls_ack("n1", "a\"\t"), {.alone = "message"}, R"("a\"\t")"},
    {"alone_absent", tls_ack(std::nullopt, "m"), {.alone = "node_id"}, "null"},
    {"alone_missing", tls_ack("n1", "m"), {.alone = "nope"}, "null"},
};

class EditedPayload : public testing::TestWithParam<EditCase> {};

TEST_P(EditedPayload, ExactText) {
  const auto& c = GetParam();
  std::string got = "kept|";
  write_event_payload(c.msg, got, c.edit);
  EXPECT_EQ(got, "kept|" + c.payload);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditedPayload, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every alternative, default-constructed, with each edit: the same content as the standard
// payload edited as a value, its keys still in byte order.
TEST(EditedPayloadAll, IsTheStandardPayloadEdited) {
  for (std::size_t i = 0; i < ServerMessage::size; ++i) {
    SCOPED_TRACE(kServerMessageTags[i]);
    const ServerMessage msg = ServerMessage::adopt(i, ServerMessage::ops(i).make());
    const json::object standard = json::parse(payload_of(msg)).as_object();
    const std::string first_key = standard.empty() ? "none" : std::string(standard.begin()->key());
    for (const PayloadEdit& edit : {PayloadEdit{.added = "action", .added_text = "x"},
                                    PayloadEdit{.added = "~", .added_text = "x"},
                                    PayloadEdit{.renamed = first_key, .renamed_to = "~"},
                                    PayloadEdit{.renamed = first_key, .renamed_to = "data_base64"}}) {
      json::object want = standard;
      if (!edit.added.empty()) want[edit.added] = edit.added_text;
      if (!edit.renamed.empty() && want.contains(edit.renamed)) {
        json::value v = want[edit.renamed];
        want.erase(edit.renamed);
        want[edit.renamed_to] = std::move(v);
      }
      std::string got;
      write_event_payload(msg, got, edit);
      const json::value parsed = json::parse(got);
      EXPECT_EQ(parsed, json::value(want)) << got;
      const std::vector<std::string> keys = keys_of(got);
      EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()), keys.end())
          << "keys out of order or twice: " << got;
    }
    for (const auto& kv : standard) {
      std::string got;
      write_event_payload(msg, got, PayloadEdit{.alone = std::string_view(kv.key().data(), kv.key().size())});
      EXPECT_EQ(json::parse(got), kv.value()) << kv.key();
    }
  }
}

}  // namespace
}  // namespace event_payload_test
}  // namespace marnox::protocol
