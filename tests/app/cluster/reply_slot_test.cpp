// The single reply slots the cluster commands wait in: a newer request closes the older
// one's wait, and a request that gives up takes out only its own sender.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../app_test_util.hpp"
#include "marnox/app/reply_slots.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace {

TEST(ReplySlot, AGivingUpRequestLeavesANewerSenderInPlace) {
  SingleSlot<std::string> slot;
  auto older = test::run(slot.park());
  auto newer = test::run(slot.park());
  // The older wait sees its channel closed at once.
  auto closed = test::run(older.recv(1s));
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), RecvError::Closed);
  // It gives up: the newer request's sender stays and receives the answer.
  test::run(slot.withdraw(older));
  EXPECT_TRUE(test::run(slot.has_waiter()));
  EXPECT_TRUE(test::run(slot.complete(std::string("answer"))));
  auto got = test::run(newer.recv(1s));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "answer");
}

TEST(ReplySlot, ARequestThatTimesOutTakesOutItsOwnSender) {
  SingleSlot<std::string> slot;
  auto rx = test::run(slot.park());
  auto r = test::run(rx.recv(20ms));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), RecvError::TimedOut);
  test::run(slot.withdraw(rx));
  EXPECT_FALSE(test::run(slot.has_waiter()));
  // A late answer goes to nobody.
  EXPECT_FALSE(test::run(slot.complete(std::string("late"))));
}

}  // namespace
