// The buffer a link reads a whole message into, driven as Beast's message read drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "marnox/app/message_text.hpp"
#include "marnox/web/event_batch.hpp"

using marnox::app::ws::MessageText;
using marnox::web::SpentText;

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
void read_as_beast(std::string& into, const std::string& text, std::size_t frame, SpentText* spent = nullptr) {
  MessageText buffer(into, spent);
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

// A large message is read into the spent text of an earlier payload when its room fits, and
// the text read is the message alone: the spent text's own bytes, an earlier and longer
// payload's, lie past it and would show through a buffer that handed out room it had not
// been written into. A spent text with far more room than the message is left for another.
TEST(MessageText, ALargeMessageTakesTheRoomOfASpentTextThatFits) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t bytes, frame, spent_capacity;
    bool taken;
  };
  const Case cases[] = {
      {"one frame into the text of a longer payload", 3 * kMiB, 3 * kMiB, 3 * kMiB + 200000, true},
      {"one frame of the spent text's exact room", 3 * kMiB, 3 * kMiB, 3 * kMiB, true},
      {"fragments growing into the text of a longer payload", 3 * kMiB, 16u << 10, 3 * kMiB + 100000, true},
      {"one frame longer than the spent text", 3 * kMiB, 3 * kMiB, 3 * kMiB - 1, false},
      {"one frame with far less than the spent text's room", kMiB + 100, kMiB + 100, 3 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpentText spent;
    const SpentText::Use reader(spent);
    std::string earlier;
    earlier.reserve(c.spent_capacity);
    earlier.assign(c.spent_capacity, '#');
    const char* earlier_room = earlier.data();
    spent.give(std::move(earlier));
    ASSERT_EQ(spent.bytes(), c.spent_capacity);

    std::string text = message(100);  // the link's small spare, as a message starts in
    const std::string m = message(c.bytes);
    read_as_beast(text, m, c.frame, &spent);
    EXPECT_EQ(text, m);
    EXPECT_EQ(text.data() == earlier_room, c.taken);
    EXPECT_EQ(spent.bytes(), c.taken ? 0u : c.spent_capacity);
    EXPECT_LE(text.capacity() - text.size(), std::max(MessageText::kRoomKept, text.size() / 8));
  }
}

// A large text of fresh memory has room for the same list grown a little, so that its memory,
// once spent, fits the list's next text.
TEST(MessageText, AFreshLargeTextFitsTheSameListGrownALittle) {
  SpentText spent;
  const SpentText::Use reader(spent);
  std::string first;
  read_as_beast(first, message(3u << 20), 3u << 20, &spent);
  const char* room = first.data();
  spent.give(std::move(first));
  std::string next;
  const std::string longer = message((3u << 20) + 20000);
  read_as_beast(next, longer, longer.size(), &spent);
  EXPECT_EQ(next, longer);
  EXPECT_EQ(next.data(), room);
}

}  // namespace
}  // namespace message_text_test
