#pragma once
// Golden rows of client messages: a message and its exact wire text.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "marnox/protocol/messages/client_message.hpp"
#include "message_rows.hpp"

namespace marnox::protocol::rows {

// Built from the alternative's own type.
template <class M>
std::string request_text(M variant) {
  auto text = encode_client_message(ClientMessage(std::move(variant)));
  EXPECT_TRUE(text.has_value());
  return text.has_value() ? *text : std::string{};
}

struct Request {
  const char* name;
  std::string written;
  std::string wire;
};

inline std::string request_name(const testing::TestParamInfo<Request>& info) { return info.param.name; }

}  // namespace marnox::protocol::rows
