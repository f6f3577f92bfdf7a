// The UUID reader: the forms it takes and the one description it gives of each fault,
// positions counted in bytes from 0 over the whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marnox/protocol/codec_types.hpp"

namespace marnox::protocol::uuid_test {
namespace {

constexpr const char* kUuidText = "00112233-4455-6677-8899-aabbccddeeff";

TEST(UuidReader, TakesEveryUsualForm) {
  for (const std::string& text : {std::string(kUuidText), std::string("00112233-4455-6677-8899-AABBCCDDEEFF"),
                                  std::string("00112233445566778899aabbccddeeff"), "{" + std::string(kUuidText) + "}",
                                  "urn:uuid:" + std::string(kUuidText)}) {
    auto u = Uuid::parse(text);
    ASSERT_TRUE(u) << text << ": " << u.error();
    EXPECT_EQ(u->to_string(), kUuidText) << text;
  }
}

TEST(UuidReader, DescribesEachFault) {
  struct Case {
    std::string text, error;
  };
  const std::vector<Case> cases = {
      {"", "invalid length: found 0"},
      {"ab", "invalid length: found 2"},
      {"00112233445566778899aabbccddeeff00", "invalid length: found 34"},
      {"g0112233-4455-6677-8899-aabbccddeeff", "invalid character: found `g` at 0"},
      {"0000000g-0000-4000-8000-00000000000a", "invalid character: found `g` at 7"},
      {"0011-zz", "invalid character: found `z` at 5"},
      {"nope", "invalid character: found `n` at 0"},
      // Braces and the prefix count in the position.
      {"{00112233-4455-6677-8899-aabbccddeefx}", "invalid character: found `x` at 36"},
      {"urn:uuid:00112233-4455-6677-8899-aabbccddeefx", "invalid character: found `x` at 44"},
      {"{00112233445566778899aabbccddeeff}", "invalid character: found `{` at 0"},
      // A character that is not ASCII is shown whole.
      {"0011\xc3\xa9", "invalid character: found `\xc3\xa9` at 4"},
      {"0011\xff", "non-UTF8 input"},
      {"0011-2233", "invalid group count: expected 5, found 2"},
      {"00112233-4455-6677-8899-aabb-ccddeeff", "invalid group count: expected 5, found 6"},
      {"0011223-44556-6677-8899-aabbccddeeff", "invalid group length in group 0: expected 8, found 7"},
      {"00112233-4455-6677-8899-aabbccddeef", "invalid group length in group 4: expected 12, found 11"},
      {"00112233-4455-667-78899-aabbccddeeff", "invalid group length in group 2: expected 4, found 3"},
  };
  for (const auto& c : cases) {
    auto u = Uuid::parse(c.text);
    ASSERT_FALSE(u) << c.text;
    EXPECT_EQ(u.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace marnox::protocol::uuid_test
