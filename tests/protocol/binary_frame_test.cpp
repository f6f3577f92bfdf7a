// The binary terminal-output frame.
#include <gtest/gtest.h>

#include "marnox/protocol/binary_frame.hpp"
#include "marnox/testsupport/ids.hpp"

using marnox::protocol::BinaryFrame;
using marnox::protocol::decode_frame;

namespace {

std::vector<std::uint8_t> frame(std::uint8_t kind, std::vector<std::uint8_t> payload,
                                std::vector<std::uint8_t> seq = {0, 0, 0, 0, 0, 0, 1, 0}) {
  std::vector<std::uint8_t> b{kind, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  b.insert(b.end(), seq.begin(), seq.end());
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(BinaryFrame, RefusesWhatIsNotAFrame) {
  std::vector<std::uint8_t> short_output = frame(1, {});
  short_output.pop_back();
  std::vector<std::uint8_t> short_second = frame(2, {});
  short_second.pop_back();
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, short_output, short_second, frame(0, {1, 2}), frame(3, {}), frame(255, {9, 9, 9}), {1}};
  for (const auto& c : cases) EXPECT_FALSE(decode_frame(c).has_value()) << c.size();
}

TEST(BinaryFrame, DecodesHeaderAndPayload) {
  auto f = decode_frame(frame(1, {}));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->kind, BinaryFrame::Kind::Output);
  EXPECT_EQ(f->session_id.to_string(), marnox::testsupport::kCountingId);
  EXPECT_EQ(f->seq, 256u);
  EXPECT_TRUE(f->data.empty());

  auto g = decode_frame(frame(2, {0xff, 0xfe, 'a'}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->kind, BinaryFrame::Kind::SecondKind);
  EXPECT_EQ(g->seq, 18446744073709551615u);
  EXPECT_EQ(g->data, (std::vector<std::uint8_t>{0xff, 0xfe, 'a'}));  // not UTF-8, still decoded
}

}  // namespace
