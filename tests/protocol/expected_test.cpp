#include "marnox/protocol/expected.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

TEST(Expected, HoldsValueOrError) {
  marnox::Expected<int> ok = 3;
  marnox::Expected<int> bad = marnox::unexpected(std::string("boom"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "boom");
}

namespace {
// A value whose moves throw once asked to, holding a heap-allocated text so that a
// destruction of storage that holds nothing shows under the sanitizers.
struct Brittle {
  static inline bool fail = false;
  std::string text = std::string(64, 'v');
  Brittle() = default;
  Brittle(const Brittle&) = default;
  // Throws by design; copies, so what it is moved from stays whole when it does.
  // NOLINTNEXTLINE(performance-noexcept-move-constructor,performance-move-constructor-init)
  Brittle(Brittle&& o) : text(o.text) {
    if (fail) throw std::runtime_error("move failed");
  }
  Brittle& operator=(const Brittle&) = default;
  Brittle& operator=(Brittle&&) = default;
};
}  // namespace

// An assignment that changes the alternative and whose move throws leaves nothing, as the
// variant is then valueless: neither value nor error is there, and nothing is destroyed
// twice; it can take a value again afterwards.
TEST(Expected, AThrowingMoveAcrossAlternativesLeavesNothing) {
  marnox::Expected<Brittle> e = marnox::unexpected(std::string(64, 'e'));
  marnox::Expected<Brittle> v = Brittle{};
  Brittle::fail = true;
  EXPECT_THROW(e = std::move(v), std::runtime_error);
  Brittle::fail = false;
  EXPECT_FALSE(e.has_value());
  EXPECT_THROW((void)e.error(), std::bad_variant_access);
  marnox::Expected<Brittle> copied = e;
  EXPECT_FALSE(copied.has_value());
  EXPECT_THROW((void)copied.error(), std::bad_variant_access);
  e = marnox::Expected<Brittle>(Brittle{});
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->text, std::string(64, 'v'));
}
