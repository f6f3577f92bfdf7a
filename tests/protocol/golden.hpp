#pragma once
// One row per message variant: an instance with every field set and its exact wire text;
// for server messages also the text read back, and the payload of the standard event where
// the message is routed by that rule. Each domain keeps its own table.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::golden {

inline constexpr const char* kUuidText = marnox::testsupport::node_ids::kA;
inline Uuid uuid() { return Uuid::parse(kUuidText).value(); }

// "$U" stands for kUuidText in the texts of the tables.
inline std::string expand(std::string text) {
  for (std::size_t at; (at = text.find("$U")) != std::string::npos;) text.replace(at, 2, kUuidText);
  return text;
}

struct ClientRow {
  const char* name;
  ClientMessage msg;
  std::string text;
};

struct ServerRow {
  const char* name;
  ServerMessage msg;
  std::string text;
  std::optional<std::string> payload;  // routed by the standard rule
};

inline void check(const ClientRow& row) {
  auto text = encode_client_message(row.msg);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, expand(row.text));
}

inline void check(const ServerRow& row) {
  const std::string want = expand(row.text);
  EXPECT_EQ(server_message_text(row.msg), want);
  auto back = decode_server_message(want);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_TRUE(*back == row.msg) << "read back differs: " << server_message_text(*back);
  if (row.payload) {
    std::string payload;
    write_event_payload(row.msg, payload);
    EXPECT_EQ(payload, expand(*row.payload));
  }
}

inline void PrintTo(const ClientRow& row, std::ostream* os) { *os << row.name; }
inline void PrintTo(const ServerRow& row, std::ostream* os) { *os << row.name; }

// Every domain's table of rows is a suite of its own under its own name, over these two
// fixtures, which every domain shares.
class ClientRows : public testing::TestWithParam<ClientRow> {};
class ServerRows : public testing::TestWithParam<ServerRow> {};
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};
inline constexpr RowName row_name_of{};

}  // namespace marnox::protocol::golden
