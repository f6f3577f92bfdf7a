#include "marnox/app/file_name_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

using namespace marnox::app;
using namespace std::chrono_literals;

// Holders of one destination, spelled in different ways, never overlap; holders of other
// destinations run beside them; and once all are done the table is empty again.
TEST(FileNameLock, OneHolderPerDestinationAndNoneLeftBehind) {
  const std::vector<std::filesystem::path> names = {"/tmp/dl/a.deb", "/tmp/dl/./a.deb", "/tmp/dl/x/../a.deb",
                                                     "/tmp/dl/b.deb"};
  std::map<std::string, std::atomic<int>> inside;
  inside["a"];
  inside["b"];
  std::atomic<bool> overlap{false};
  std::atomic<int> max_together{0}, together{0};
  std::vector<std::future<void>> fs;
  for (int i = 0; i < 24; ++i) {
    const auto& name = names[i % names.size()];
    const std::string key = name.filename() == "a.deb" ? "a" : "b";
    fs.push_back(asio::co_spawn(
        Runtime::get().executor(),
        [&, name, key]() -> Task<void> {
          auto held = co_await downloads::lock_file_name(name);
          if (++inside[key] > 1) overlap = true;
          int now = ++together;
          for (int seen = max_together.load(); now > seen && !max_together.compare_exchange_weak(seen, now);) {
          }
          asio::steady_timer t(co_await asio::this_coro::executor);
          t.expires_after(2ms);
          co_await t.async_wait(asio::use_awaitable);
          --together;
          --inside[key];
        },
        asio::use_future));
  }
  for (auto& f : fs) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(max_together.load(), 2);  // one "a" beside one "b"
  EXPECT_EQ(downloads::file_names_in_use(), 0u);
}

// A guard moved onto one that already holds another name gives that name back.
TEST(FileNameLock, AssigningOverAHeldGuardReleasesIt) {
  auto run = [](auto body) { asio::co_spawn(Runtime::get().executor(), body, asio::use_future).get(); };
  run([]() -> Task<void> {
    auto first = co_await downloads::lock_file_name("/tmp/dl/one");
    auto second = co_await downloads::lock_file_name("/tmp/dl/two");
    first = std::move(second);
    auto again = co_await downloads::lock_file_name("/tmp/dl/one");  // would wait forever if still held
    EXPECT_EQ(downloads::file_names_in_use(), 2u);
  });
  EXPECT_EQ(downloads::file_names_in_use(), 0u);
}
