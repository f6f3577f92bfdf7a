// A waiter that gives up (time-out, failed send) takes back its own sender only: a
// waiter parked after it for the same slot or key keeps its place and gets the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../app_test_util.hpp"
#include "marnox/app/reply_slots.hpp"
#include "marnox/protocol/codec_types.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;

namespace {

Task<std::string> single_slot_case(bool later_waiter) {
  SingleSlot<Expected<std::string>> slot;
  auto first = co_await slot.park();
  std::optional<OneShotReceiver<Expected<std::string>>> second;
  if (later_waiter) second.emplace(co_await slot.park());
  co_await slot.withdraw(first);
  const bool parked = co_await slot.has_waiter();
  Expected<std::string> late(std::string("late-id"));
  const bool delivered = co_await slot.complete(std::move(late));
  std::string got = "none";
  if (second) {
    auto r = co_await second->recv(1s);
    got = r && *r ? **r : "failed";
  }
  co_return std::string(parked ? "parked" : "empty") + "/" + (delivered ? "delivered" : "dropped") + "/" + got;
}

Task<std::string> keyed_case(bool later_waiter) {
  KeyedSlots<protocol::Uuid, Status<>> kills;
  const protocol::Uuid id = protocol::Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff").value();
  auto first = co_await kills.park(id);
  std::optional<OneShotReceiver<Status<>>> second;
  if (later_waiter) second.emplace(co_await kills.park(id));
  co_await kills.withdraw(id, first);
  const auto keys = co_await kills.keys();
  const bool delivered = co_await kills.complete(id, Status<>(Unit{}));
  std::string got = "none";
  if (second) {
    auto r = co_await second->recv(1s);
    got = r && *r ? "ok" : "failed";
  }
  co_return std::string(keys.empty() ? "empty" : "parked") + "/" + (delivered ? "delivered" : "dropped") + "/" + got;
}

TEST(ReplySlotWithdraw, OnlyTheOwnSenderIsTakenBack) {
  struct Case {
    bool later_waiter;
    const char* single;
    const char* keyed;
  };
  const Case cases[] = {
      // Alone: the slot empties, and an answer that comes late completes nothing.
      {false, "empty/dropped/none", "empty/dropped/none"},
      // Replaced meanwhile: the newer waiter stays and receives the answer.
      {true, "parked/delivered/late-id", "parked/delivered/ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later_waiter);
    EXPECT_EQ(test::run(single_slot_case(c.later_waiter)), c.single);
    EXPECT_EQ(test::run(keyed_case(c.later_waiter)), c.keyed);
  }
}

}  // namespace
