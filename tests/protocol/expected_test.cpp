#include "marnox/protocol/expected.hpp"

#include <gtest/gtest.h>

TEST(Expected, HoldsValueOrError) {
  marnox::Expected<int> ok = 3;
  marnox::Expected<int> bad = marnox::unexpected(std::string("boom"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "boom");
}
