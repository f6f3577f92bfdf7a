#pragma once
// Node messages read for the read and write tests: "$S" in a text stands for one session id.
#include <gtest/gtest.h>

#include <string>

#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::server_message_cases {

inline constexpr const char* kSessionText = marnox::testsupport::node_ids::kA;
inline const Uuid kSession = Uuid::parse(kSessionText).value();

inline std::string with_session(std::string text) {
  for (std::size_t at; (at = text.find("$S")) != std::string::npos;) text.replace(at, 2, kSessionText);
  return text;
}

// The message `text` reads as, or an Unknown after a failure.
inline ServerMessage decoded(const std::string& text) {
  auto msg = decode_server_message(text);
  EXPECT_TRUE(msg.has_value()) << text << " -> " << (msg.has_value() ? "" : msg.error().what());
  return msg.has_value() ? *msg : ServerMessage{server::Unknown{}};
}

// The message of type T that `text` ("$S" put in) reads as, or a T{} after a failure.
template <class T>
T decoded_as(const std::string& text) {
  ServerMessage msg = decoded(with_session(text));
  EXPECT_TRUE(protocol::holds<T>(msg)) << text << " gave " << server_message_tag(msg);
  return protocol::holds<T>(msg) ? protocol::get<T>(msg) : T{};
}

}  // namespace marnox::protocol::server_message_cases
