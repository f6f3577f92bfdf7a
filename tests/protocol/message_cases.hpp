#pragma once
// Tables of message cases written with the "$A" .. "$T" placeholders of uuid_time_cases: the
// exact frames of requests, and node messages read whole into their event payloads or refused
// whole. Shared by the domains whose message tests are written that way.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "uuid_time_cases.hpp"

namespace marnox::protocol::message_cases {

using uuid_time_cases::expand;

// The frame this client writes for `m`; a failure to encode fails the case.
template <class M>
std::string client_text(M m) {
  auto text = encode_client_message(ClientMessage(std::move(m)));
  EXPECT_TRUE(text.has_value());
  return text.has_value() ? *text : std::string{};
}

struct Frame {
  const char* name;
  ClientMessage msg;
  std::string text;
};

inline void expect_frames(const std::vector<Frame>& cases) {
  for (const auto& c : cases) {
    auto text = encode_client_message(c.msg);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, expand(c.text)) << c.name;
  }
}

struct Read {
  const char* name;
  std::string frame;
  std::string payload;  // the event payload of the message read
};

inline void expect_payloads(const std::vector<Read>& cases) {
  for (const auto& c : cases) {
    auto m = decode_server_message(expand(c.frame));
    ASSERT_TRUE(m.has_value()) << c.name << ": " << m.error().what();
    std::string payload;
    write_event_payload(*m, payload);
    EXPECT_EQ(payload, expand(c.payload)) << c.name;
  }
}

struct RefusedFrame {
  const char* name;
  std::string frame;
  std::string error;
};

inline void expect_refused_frames(const std::vector<RefusedFrame>& cases) {
  for (const auto& c : cases) {
    auto m = decode_server_message(expand(c.frame));
    ASSERT_FALSE(m.has_value()) << c.name << " read as " << server_message_text(*m);
    EXPECT_EQ(m.error().text, expand(c.error)) << c.name;
  }
}

}  // namespace marnox::protocol::message_cases
