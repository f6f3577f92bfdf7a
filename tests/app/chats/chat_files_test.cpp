// The pasted files of a chat turn: the count, each file's Base64 and size and the running
// total, checked in that order and measured in decoded bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marnox/app/chat_commands.hpp"
#include "marnox/protocol/base64.hpp"

namespace marnox::app::chats {
namespace {

ChatFileUploadInput file_of(std::string name, std::size_t bytes) {
  return {std::move(name), protocol::base64_field::encode(std::vector<std::uint8_t>(bytes, 0x5a))};
}

constexpr std::size_t MiB = 1024 * 1024;

TEST(PastedFiles, LimitsHoldExactlyAtTheirBounds) {
  struct Case {
    const char* name;
    std::vector<ChatFileUploadInput> files;
    std::string error;  // empty: accepted
  };
  std::vector<ChatFileUploadInput> sixteen(16, ChatFileUploadInput{"e", ""});
  std::vector<ChatFileUploadInput> seventeen(17, ChatFileUploadInput{"bad", "%%%"});
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"sixteen empty files", sixteen, ""},
      {"seventeen, all malformed: the count first", seventeen, "a chat message can contain at most 16 pasted files"},
      {"exactly 10 MiB", {file_of("big", 10 * MiB)}, ""},
      {"one byte more", {file_of("big.bin", 10 * MiB + 1)}, "big.bin exceeds the 10 MiB pasted-file limit"},
      {"three of 10 MiB", {file_of("a", 10 * MiB), file_of("b", 10 * MiB), file_of("c", 10 * MiB)}, ""},
      {"exactly 32 MiB", {file_of("a", 10 * MiB), file_of("b", 10 * MiB), file_of("c", 10 * MiB), file_of("d", 2 * MiB)}, ""},
      {"a fourth of 3 MiB crosses the total",
       {file_of("a", 10 * MiB), file_of("b", 10 * MiB), file_of("c", 10 * MiB), file_of("d", 3 * MiB)},
       "pasted files exceed the 32 MiB per-message limit"},
      {"one byte over the total",
       {file_of("a", 10 * MiB), file_of("b", 10 * MiB), file_of("c", 10 * MiB), file_of("d", 2 * MiB + 1)},
       "pasted files exceed the 32 MiB per-message limit"},
      // File by file: the second's Base64 fault wins over the third's size.
      {"order", {file_of("a", 1), ChatFileUploadInput{"b", "aGk"}, file_of("c", 10 * MiB + 1)},
       "invalid base64 for b: Invalid padding"},
      {"empty name", {ChatFileUploadInput{"", "Zm9v\n"}}, "invalid base64 for : Invalid symbol 10, offset 4."},
      {"non-zero unused bits", {ChatFileUploadInput{"x", "aGl="}}, "invalid base64 for x: Invalid last symbol 108, offset 2."},
      {"excess padding", {ChatFileUploadInput{"x", "aGk=="}}, "invalid base64 for x: Invalid padding"},
      {"one symbol too many", {ChatFileUploadInput{"x", "aGk=a"}}, "invalid base64 for x: Invalid symbol 61, offset 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_chat_files(c.files);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      ASSERT_EQ(r->size(), c.files.size());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(PastedFiles, DecodedInTheirOrderWithNamesUnchanged) {
  auto r = decode_chat_files({{"b.txt", "aGk="}, {"", ""}, {"a b", "/wA="}});
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].name, "b.txt");
  EXPECT_EQ((*r)[0].data.bytes, (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ((*r)[1].name, "");
  EXPECT_TRUE((*r)[1].data.bytes.empty());
  EXPECT_EQ((*r)[2].data.bytes, (std::vector<std::uint8_t>{0xff, 0x00}));
}

}  // namespace
}  // namespace marnox::app::chats
