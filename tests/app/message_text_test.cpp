// The buffer a link reads a whole message into, driven as Beast's message read drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "marnox/app/message_text.hpp"

using marnox::app::ws::MessageText;

namespace message_text_test {
namespace {

// The bytes of a message of `n` bytes, none like its neighbours'.
std::string message(std::size_t n) {
  std::string m(n, ' ');
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return m;
}

// Reads `text` into `into` in frames of `frame` bytes: a first read of a TCP segment's size,
// before the frame's length is known, then the rest of each frame as one read, which is how
// Beast asks for room.
void read_as_beast(std::string& into, const std::string& text, std::size_t frame) {
  MessageText buffer(into);
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t left = std::min(frame, text.size() - at);
    while (left) {
      const std::size_t ask = first ? 1536 : left;
      first = false;
      const auto room = buffer.prepare(ask);
      const std::size_t n = std::min(ask, left);
      std::memcpy(room.data(), text.data() + at, n);
      buffer.commit(n);
      at += n;
      left -= n;
    }
  }
  buffer.finish();
}

// The text read is the message's, and the room it keeps past it is bounded: a message of
// many fragments grew its string by half at each step and kept up to half its size unused
// beside the tree read from it. A spare text's room stays for the next message.
TEST(MessageText, TheTextIsTheMessageAndItsUnusedRoomIsBounded) {
  struct Case {
    const char* name;
    std::size_t bytes, frame, spare;
  };
  const Case cases[] = {
      {"one frame of 3 MiB", 3u << 20, 3u << 20, 0},
      {"3 MiB in fragments of 16 KiB", 3u << 20, 16u << 10, 0},
      {"20 MiB in fragments of 16 KiB", 20u << 20, 16u << 10, 0},
      {"300 KiB in fragments of 16 KiB", 300u << 10, 16u << 10, 0},
      {"a short message into a spare text", 100, 100, 8u << 10},
      {"a message longer than the spare text", 20000, 4096, 8u << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    if (c.spare) {
      text = message(c.spare - 1);
      text.reserve(c.spare);
    }
    const std::size_t spare_capacity = text.capacity();
    const std::string m = message(c.bytes);
    read_as_beast(text, m, c.frame);
    EXPECT_EQ(text, m);
    EXPECT_LE(text.capacity() - text.size(), std::max(MessageText::kRoomKept, text.size() / 8));
    if (c.spare && c.bytes <= spare_capacity) {
      EXPECT_EQ(text.capacity(), spare_capacity);
    }
  }
}

}  // namespace
}  // namespace message_text_test
