// The shared records inside node messages: client kinds and connected clients in
// `client_list`, notices in `client_notice`, read through the whole-message decoder as a
// node's frame would be.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>

#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol {
namespace {

Expected<ServerMessage, DecodeError> client_list_with(const std::string& entry) {
  return decode_server_message(R"({"type":"client_list","clients":[)" + entry + "]}");
}

std::optional<ClientKind> kind_of(const std::string& kind_json) {
  auto msg = client_list_with(R"({"connection_id":"c","kind":)" + kind_json + R"(,"peer":"p","connected_at":1})");
  EXPECT_TRUE(msg.has_value()) << kind_json << ": " << (msg.has_value() ? "" : msg.error().what());
  if (!msg.has_value()) return std::nullopt;
  return protocol::get<server::ClientList>(*msg).clients.at(0).kind;
}

std::string kind_error(const std::string& kind_json) {
  auto msg = client_list_with(R"({"connection_id":"c","kind":)" + kind_json + R"(,"peer":"p","connected_at":1})");
  EXPECT_FALSE(msg.has_value()) << kind_json;
  if (msg.has_value()) return {};
  EXPECT_FALSE(msg.error().position.has_value());
  return msg.error().text;
}

TEST(ClientKindRead, AcceptedForms) {
  struct Case {
    const char* json;
    ClientKind kind;
  };
  const Case cases[] = {
      {R"({"kind":"cli"})", ClientKindCli{}},
      {R"({"kind":"cli","platform":null})", ClientKindCli{}},
      {R"({"kind":"cli","app_version":"9"})", ClientKindCli{}},
      {R"({"kind":"app","platform":"linux-x64"})", ClientKindApp{"linux-x64", std::nullopt}},
      {R"({"platform":"mac","app_version":"2","kind":"app"})", ClientKindApp{"mac", "2"}},
      {R"({"kind":1,"platform":"win"})", ClientKindCli{"win"}},
      {R"({"kind":0})", ClientKindApp{}},
      {R"(["app"])", ClientKindApp{}},
      {R"(["app","p","v"])", ClientKindApp{"p", "v"}},
      {R"(["cli","p"])", ClientKindCli{"p"}},
  };
  for (const Case& c : cases) {
    const auto kind = kind_of(c.json);
    ASSERT_TRUE(kind.has_value()) << c.json;
    EXPECT_TRUE(*kind == c.kind) << c.json;
  }
  EXPECT_FALSE(kind_of("null").has_value());
}

TEST(ClientKindRead, RefusedForms) {
  struct Case {
    const char* json;
    const char* starts_with;  // the fixed part of the text
    const char* contains;
  };
  const Case cases[] = {
      {R"({"kind":2})", "invalid value: ", "expected variant index 0 <= i < 2"},
      {R"({"kind":"App"})", "unknown variant `App`, expected ", "app"},
      {R"({"kind":" app"})", "unknown variant ` app`, expected ", "cli"},
      {R"({"kind":-1})", "invalid type: ", "expected variant identifier"},
      {R"({"kind":true})", "invalid type: ", "expected variant identifier"},
      {R"({"kind":null})", "invalid type: ", "expected variant identifier"},
      {R"({"platform":"p"})", "missing field `kind`", ""},
      {R"({"kind":"app","kind":"app"})", "duplicate field `kind`", ""},
      {R"({"kind":"app","platform":"a","platform":"b"})", "duplicate field `platform`", ""},
      {R"({"kind":"app","platform":5})", "invalid type: ", ""},
      {R"([])", "missing field `kind`", ""},
      {R"(["cli","a","b"])", "invalid length 2, expected 1 element in sequence", ""},
      {R"(["app","a","b","c"])", "invalid length 3, expected 2 elements in sequence", ""},
      {R"("app")", "invalid type: ", "expected internally tagged enum ClientKind"},
      {R"(7)", "invalid type: ", "expected internally tagged enum ClientKind"},
  };
  for (const Case& c : cases) {
    const std::string text = kind_error(c.json);
    EXPECT_EQ(text.rfind(c.starts_with, 0), 0u) << c.json << " -> " << text;
    EXPECT_NE(text.find(c.contains), std::string::npos) << c.json << " -> " << text;
  }
}

TEST(ConnectedClientRead, OptionalFieldsAndExtraMembers) {
  const auto msg = client_list_with(
      R"({"connection_id":"c","peer":"10.1.1.1:1","connected_at":-5},)"
      R"({"connection_id":"d","kind":null,"name":null,"peer":"q","connected_at":0,"newer_field":{"x":1}})");
  ASSERT_TRUE(msg.has_value()) << msg.error().what();
  const auto& clients = protocol::get<server::ClientList>(*msg).clients;
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0], (ConnectedClientInfo{"c", std::nullopt, std::nullopt, "10.1.1.1:1", -5}));
  EXPECT_EQ(clients[1], (ConnectedClientInfo{"d", std::nullopt, std::nullopt, "q", 0}));
  // Written again, both optionals are present as null.
  EXPECT_EQ(server_message_text(*msg),
            R"({"type":"client_list","clients":[{"connection_id":"c","kind":null,"name":null,"peer":"10.1.1.1:1",)"
            R"("connected_at":-5},{"connection_id":"d","kind":null,"name":null,"peer":"q","connected_at":0}]})");

  const auto empty = decode_server_message(R"({"type":"client_list","clients":[]})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(protocol::get<server::ClientList>(*empty).clients.empty());
}

TEST(ConnectedClientRead, ArrayForm) {
  const auto msg = client_list_with(R"(["c",["cli","p"],"n","peer",3])");
  ASSERT_TRUE(msg.has_value()) << msg.error().what();
  EXPECT_EQ(protocol::get<server::ClientList>(*msg).clients.at(0),
            (ConnectedClientInfo{"c", ClientKind{ClientKindCli{"p"}}, "n", "peer", 3}));
}

TEST(ConnectedClientRead, FailuresDropTheWholeList) {
  struct Case {
    const char* entries;
    const char* error;  // exact text, or only its start when it ends with ": "
  };
  const Case cases[] = {
      {R"({"connection_id":"c","connected_at":1})", "missing field `peer`"},
      {R"({"peer":"p","connected_at":1})", "missing field `connection_id`"},
      {R"({"connection_id":"c","peer":"p"})", "missing field `connected_at`"},
      {R"({"connection_id":"c","peer":"p","peer":"q","connected_at":1})", "duplicate field `peer`"},
      {R"({"connection_id":"c","name":"a","name":null,"peer":"p","connected_at":1})", "duplicate field `name`"},
      {R"({"connection_id":"c","peer":"p","connected_at":"12"})", "invalid type: "},
      {R"({"connection_id":"c","peer":"p","connected_at":1.5})", "invalid type: "},
      {R"({"connection_id":"c","peer":"p","connected_at":9223372036854775808})", "invalid value: "},
      {R"({"connection_id":"c","peer":"p","connected_at":1},{"connection_id":"d","kind":{"kind":"x"},"peer":"p","connected_at":1})",
       "unknown variant `x`, expected "},
      {R"(["c"])", "invalid length 3, expected struct ConnectedClientInfo with 5 elements"},
      {R"(["c",null,null])", "invalid length 3, expected struct ConnectedClientInfo with 5 elements"},
      {R"([])", "invalid length 0, expected struct ConnectedClientInfo with 5 elements"},
      {R"(["c",null,null,"p"])", "invalid length 4, expected struct ConnectedClientInfo with 5 elements"},
      {R"(["c",null,null,"p",1,2])", "invalid length 6, expected 5 elements in sequence"},
      {R"("c")", "invalid type: "},
  };
  for (const Case& c : cases) {
    const auto msg = client_list_with(c.entries);
    ASSERT_FALSE(msg.has_value()) << c.entries;
    const std::string expected = c.error;
    if (expected.ends_with(": ") || expected.ends_with("expected ")) {
      EXPECT_EQ(msg.error().text.rfind(expected, 0), 0u) << c.entries << " -> " << msg.error().text;
    } else {
      EXPECT_EQ(msg.error().text, expected) << c.entries;
    }
  }
  const auto not_a_list = decode_server_message(R"({"type":"client_list","clients":{}})");
  ASSERT_FALSE(not_a_list.has_value());
  EXPECT_EQ(not_a_list.error().text.rfind("invalid type: ", 0), 0u);
}

Expected<ServerMessage, DecodeError> notice_message(const std::string& notice) {
  return decode_server_message(R"({"type":"client_notice","notice":)" + notice + "}");
}

TEST(ClientNoticeRead, AcceptedForms) {
  const Uuid session = Uuid::parse(marnox::testsupport::node_ids::kA).value();
  struct Case {
    const char* json;
    ClientNotice notice;
  };
  const Case cases[] = {
      {R"({"level":"info","code":"cluster_owner_lookup","message":"m"})",
       {ClientNoticeLevel::Info, ClientNoticeCode::ClusterOwnerLookup, "m"}},
      {R"({"level":"info","code":"cluster_owner_lookup","message":"m","detail":null,"session_id":null,"x":1})",
       {ClientNoticeLevel::Info, ClientNoticeCode::ClusterOwnerLookup, "m"}},
      {R"({"session_id":"6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB","detail":"d","message":"m","code":"output_backpressure","level":"warning"})",
       {ClientNoticeLevel::Warning, ClientNoticeCode::OutputBackpressure, "m", "d", session}},
      {R"({"level":{"warning":null},"code":{"output_lagged":{}},"message":"m"})",
       {ClientNoticeLevel::Warning, ClientNoticeCode::OutputLagged, "m"}},
      {R"(["warning","output_lagged","m"])", {ClientNoticeLevel::Warning, ClientNoticeCode::OutputLagged, "m"}},
      {R"(["warning","output_lagged","m","d"])",
       {ClientNoticeLevel::Warning, ClientNoticeCode::OutputLagged, "m", "d"}},
  };
  for (const Case& c : cases) {
    const auto msg = notice_message(c.json);
    ASSERT_TRUE(msg.has_value()) << c.json << ": " << msg.error().what();
    EXPECT_EQ(protocol::get<server::ClientNotice>(*msg).notice, c.notice) << c.json;
  }
}

TEST(ClientNoticeRead, RefusedForms) {
  struct Case {
    const char* json;
    const char* starts_with;
    const char* contains;
  };
  const Case cases[] = {
      {R"({"level":"Warning","code":"output_lagged","message":"m"})", "unknown variant `Warning`, expected ", "warning"},
      {R"({"level":"info","code":"lagged","message":"m"})", "unknown variant `lagged`, expected ", "output_lagged"},
      {R"({"level":{"warning":1},"code":"output_lagged","message":"m"})", "invalid type: ", "expected unit"},
      {R"({"level":{},"code":"output_lagged","message":"m"})", "invalid value: ", "expected map with a single key"},
      {R"({"level":{"info":null,"warning":null},"code":"output_lagged","message":"m"})", "invalid value: ",
       "expected map with a single key"},
      {R"({"level":1,"code":"output_lagged","message":"m"})", "invalid type: ", "expected string or map"},
      {R"({"level":null,"code":"output_lagged","message":"m"})", "invalid type: ", "expected string or map"},
      {R"({"code":"output_lagged","message":"m"})", "missing field `level`", ""},
      {R"({"level":"info","message":"m"})", "missing field `code`", ""},
      {R"({"level":"info","code":"output_lagged"})", "missing field `message`", ""},
      {R"({"level":"info","level":"info","code":"output_lagged","message":"m"})", "duplicate field `level`", ""},
      {R"({"level":"info","code":"output_lagged","message":"m","session_id":"nope"})", "", ""},
      {R"(["warning","output_lagged"])", "invalid length 2, expected struct ClientNotice with 5 elements", ""},
      {R"(["warning","output_lagged","m",null,null,1])", "invalid length 6, expected 5 elements in sequence", ""},
      {R"("warning")", "invalid type: ", "expected struct ClientNotice"},
  };
  for (const Case& c : cases) {
    const auto msg = notice_message(c.json);
    ASSERT_FALSE(msg.has_value()) << c.json;
    EXPECT_FALSE(msg.error().position.has_value()) << c.json;
    EXPECT_EQ(msg.error().text.rfind(c.starts_with, 0), 0u) << c.json << " -> " << msg.error().text;
    EXPECT_NE(msg.error().text.find(c.contains), std::string::npos) << c.json << " -> " << msg.error().text;
  }
}

TEST(ClientNoticeWrite, DetailAndSessionOnlyWhenPresent) {
  const Uuid session = Uuid::parse(marnox::testsupport::node_ids::kA).value();
  const ClientNotice bare{ClientNoticeLevel::Info, ClientNoticeCode::OutputLagged, "m"};
  EXPECT_EQ(to_json(bare), R"({"level":"info","code":"output_lagged","message":"m"})");
  EXPECT_EQ(boost::json::serialize(to_json_value(bare)), R"({"code":"output_lagged","level":"info","message":"m"})");
  const ClientNotice full{ClientNoticeLevel::Warning, ClientNoticeCode::ClusterOwnerLookup, "m", "", session};
  EXPECT_EQ(to_json(full), R"({"level":"warning","code":"cluster_owner_lookup","message":"m","detail":"",)"
                           R"("session_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})");
}

}  // namespace
}  // namespace marnox::protocol
