#pragma once
// Helpers shared by the per-domain message tests: texts with id placeholders, decoding,
// and golden rows (a message with every field set and its exact wire text).
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>
#include <utility>

#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::rows {

// "$P" stands for a project id, "$N" for a node id, "$R" for a request id.
inline constexpr const char* kProjectText = marnox::testsupport::kProjectId;
inline constexpr const char* kNodeText = marnox::testsupport::node_ids::kA;
inline constexpr const char* kRequestText = "0c9d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
inline const Uuid kProject = Uuid::parse(kProjectText).value();
inline const Uuid kNode = Uuid::parse(kNodeText).value();

inline std::string fill(std::string text) {
  const std::pair<const char*, const char*> subs[] = {{"$P", kProjectText}, {"$N", kNodeText}, {"$R", kRequestText}};
  for (const auto& [mark, value] : subs)
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, value);
  return text;
}

inline UtcTime at(const char* rfc3339) { return UtcTime::parse_rfc3339(rfc3339).value(); }

inline Base64Bytes bytes(std::string_view s) { return Base64Bytes{std::vector<std::uint8_t>(s.begin(), s.end())}; }

// Builds the message from the alternative's own type.
template <class M>
ServerMessage msg(M variant) {
  return ServerMessage(std::move(variant));
}

// The decoding error of `text`, or "" when it decodes.
inline std::string decode_error(const std::string& text) {
  auto m = decode_server_message(fill(text));
  return m.has_value() ? std::string() : m.error().what();
}

template <class T>
T decoded_as(const std::string& text) {
  auto m = decode_server_message(fill(text));
  EXPECT_TRUE(m.has_value()) << text << " -> " << (m.has_value() ? "" : m.error().what());
  if (!m.has_value()) return T{};
  const T* v = get_if<T>(*m);
  EXPECT_NE(v, nullptr) << text << " gave " << server_message_tag(*m);
  return v ? *v : T{};
}

struct Golden {
  const char* name;
  ServerMessage message;
  std::string text;
};

inline std::string golden_name(const testing::TestParamInfo<Golden>& info) { return info.param.name; }

// The message writes exactly its text, and the text reads back into the same message.
inline void check_golden(const Golden& row) {
  const std::string text = fill(row.text);
  EXPECT_EQ(server_message_text(row.message), text);
  auto back = decode_server_message(text);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_TRUE(*back == row.message) << debug_text(*back);
}

// Reading cases: a text, and the error it fails with ("" when it reads).
struct ReadCase {
  const char* name;
  std::string text;
  std::string error;
};

inline std::string read_name(const testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

}  // namespace marnox::protocol::rows
