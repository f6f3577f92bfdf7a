// The two catalogues as tables: one tag per alternative, each row of operations at the
// index of its type, and the storage's copy, move and comparison.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "marnox/protocol/domains.hpp"

namespace marnox::protocol {
namespace {

template <class Message>
Message default_alternative(std::size_t index) {
  return Message::adopt(index, Message::ops(index).make());
}

TEST(CatalogueTable, EveryTagOnceAndNoneEmpty) {
  const auto check = [](const auto& tags, std::string_view name) {
    std::set<std::string_view> seen;
    for (std::string_view t : tags) {
      EXPECT_FALSE(t.empty()) << name;
      EXPECT_TRUE(seen.insert(t).second) << name << ": tag " << t << " twice";
    }
  };
  check(kServerMessageTags, "ServerMessage");
  check(kClientMessageTags, "ClientMessage");
  EXPECT_EQ(std::size(kServerMessageTags), ServerMessage::size);
  EXPECT_EQ(std::size(kClientMessageTags), ClientMessage::size);
  EXPECT_EQ(kServerMessageTags[ServerMessage::size - 1], "unknown");
}

// Every server row writes its own tag and reads back into the same alternative: a row
// compiled for the wrong type, or a tag out of place in the list, fails here.
TEST(CatalogueTable, ServerRowsRoundTripAtTheirIndex) {
  for (std::size_t i = 0; i + 1 < ServerMessage::size; ++i) {
    const ServerMessage msg = default_alternative<ServerMessage>(i);
    const std::string text = server_message_text(msg);
    const std::string head = std::string(R"({"type":")") + std::string(kServerMessageTags[i]) + "\"";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    auto back = decode_server_message(text);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().what();
    EXPECT_EQ(back->alternative_index(), i) << text;
    EXPECT_TRUE(*back == msg) << text;
    EXPECT_EQ(server_message_tag(*back), kServerMessageTags[i]);
  }
}

TEST(CatalogueTable, ClientRowsWriteTheirOwnTag) {
  for (std::size_t i = 0; i < ClientMessage::size; ++i) {
    const ClientMessage msg = default_alternative<ClientMessage>(i);
    auto text = encode_client_message(msg);
    ASSERT_TRUE(text.has_value());
    const std::string head = std::string(R"({"type":")") + std::string(kClientMessageTags[i]) + "\"";
    EXPECT_EQ(text->rfind(head, 0), 0u) << *text;
    EXPECT_EQ(client_message_tag(msg), kClientMessageTags[i]);
  }
}

TEST(CatalogueTable, TypesKnowTheirPlace) {
  static_assert(tag_of<server::AuthResult>() == "auth_result");
  static_assert(tag_of<server::Unknown>() == "unknown");
  static_assert(tag_of<client::Auth>() == "auth");
  static_assert(ServerMessage::index_of<server::AuthResult> == 0);
  static_assert(!ServerMessage::is_alternative<client::Auth>);
  static_assert(!ClientMessage::is_alternative<server::AuthResult>);
  const ServerMessage out = server::Output{};
  EXPECT_EQ(server_message_tag(out), tag_of<server::Output>());
  EXPECT_TRUE(holds<server::Output>(out));
  EXPECT_FALSE(holds<server::Attached>(out));
  EXPECT_EQ(get_if<server::Attached>(out), nullptr);
}

TEST(CatalogueStorage, CopyMoveAndCompare) {
  server::Error e;
  e.message = "boom";
  ServerMessage a = e;
  ServerMessage b = a;
  EXPECT_TRUE(a == b);
  get<server::Error>(b).message = "other";
  EXPECT_FALSE(a == b);
  EXPECT_EQ(get<server::Error>(a).message, "boom");

  ServerMessage c = std::move(a);
  EXPECT_FALSE(a.has_value());
  EXPECT_FALSE(holds<server::Error>(a));
  EXPECT_EQ(get_if<server::Error>(a), nullptr);
  EXPECT_EQ(server_message_text(a), "{}");
  EXPECT_EQ(get<server::Error>(c).message, "boom");

  a = c;  // a moved-from message takes a new value
  EXPECT_TRUE(a == c);
  a = server::KeepaliveAck{};
  EXPECT_TRUE(holds<server::KeepaliveAck>(a));
  EXPECT_FALSE(a == c);
  ServerMessage& self = a;
  a = self;
  EXPECT_TRUE(holds<server::KeepaliveAck>(a));

  const ServerMessage first;
  EXPECT_EQ(first.alternative_index(), 0u);
  EXPECT_TRUE(holds<server::AuthResult>(first));
}

TEST(CatalogueStorage, VisitReachesTheHeldAlternative) {
  server::Redirect r;
  r.leader_address = "10.0.0.2:7000";
  const ServerMessage msg = r;
  const std::string seen = visit(
      [](const auto& m) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, server::Redirect>) return m.leader_address;
        else return "other";
      },
      msg);
  EXPECT_EQ(seen, "10.0.0.2:7000");
}

}  // namespace
}  // namespace marnox::protocol
