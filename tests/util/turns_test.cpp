// Short turns: the request changes the length of the calling thread's turns and nothing
// else, and the threads it starts afterwards take the ordinary turns.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "marnox/util/turns.hpp"

namespace {

// The length of the calling thread's turns in ns, where the kernel shows it.
std::optional<long long> own_turn_ns() {
  std::ifstream in("/proc/thread-self/sched");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  return std::nullopt;
}

struct Seen {
  bool asked = false;
  int policy = -1;
  int nice = 0;
  std::optional<long long> turn, before, child_turn;
};

// Runs on a thread of its own (the test's thread keeps its turns): `setup` first, then the
// request, then a thread started after it.
template <class Setup>
Seen ask_on_a_thread(Setup setup) {
  Seen s;
  std::thread([&] {
    setup();
    s.before = own_turn_ns();
    s.asked = marnox::util::ask_for_short_turns();
    s.policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;  // the flag children see
    s.nice = ::getpriority(PRIO_PROCESS, 0);
    s.turn = own_turn_ns();
    std::thread([&] { s.child_turn = own_turn_ns(); }).join();
  }).join();
  return s;
}

}  // namespace

TEST(ShortTurns, OnlyAnOrdinaryThreadsTurnsChangeAndItsChildrenKeepTheOrdinary) {
  struct Case {
    const char* name;
    int policy;
    int nice;
    bool shortened;
  };
  for (const Case c : {Case{"an ordinary thread", SCHED_OTHER, 0, true},
                       Case{"one its user lowered", SCHED_OTHER, 3, true},
                       Case{"a batch thread", SCHED_BATCH, 0, false}}) {
    SCOPED_TRACE(c.name);
    const Seen s = ask_on_a_thread([&] {
      const sched_param none{};
      ASSERT_EQ(::sched_setscheduler(0, c.policy, &none), 0);
      if (c.nice) {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, c.nice), 0);
      }
    });
    EXPECT_TRUE(s.asked);
    EXPECT_EQ(s.policy, c.policy);
    EXPECT_EQ(s.nice, c.nice);
    if (!s.turn || !s.before) continue;  // the kernel shows no turns
    if (c.shortened) {
      // A kernel before 6.12 takes the request and leaves the turns as they are.
      EXPECT_LE(*s.turn, *s.before);
      if (*s.turn < *s.before) {
        EXPECT_EQ(s.child_turn, s.before) << "a thread started later inherited short turns";
      }
    } else {
      EXPECT_EQ(s.turn, s.before);
    }
  }
}
