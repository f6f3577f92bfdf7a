#include "route_outcomes.hpp"

#include <tuple>

namespace marnox::app::ws::detail {

ErasedOutcomes::ErasedOutcomes(const asio::any_io_executor& ex, std::size_t room) : ch_(ex, room) {}

ErasedOutcomes::~ErasedOutcomes() = default;

void ErasedOutcomes::push(std::shared_ptr<void> out) { ch_.try_send(boost::system::error_code{}, std::move(out)); }

Task<std::shared_ptr<void>> ErasedOutcomes::next(std::chrono::steady_clock::time_point deadline) {
  std::shared_ptr<void> ready;
  // The handler runs inside try_receive, on this task's thread.
  if (ch_.try_receive([&ready](boost::system::error_code, std::shared_ptr<void> out) { ready = std::move(out); }))
    co_return ready;
  // The receive races the timer as every time-out here does; a cancelled receive leaves the
  // channel refusing later sends, but the race has given up on them by then.
  SteadyTimer timer(co_await asio::this_coro::executor, deadline);
  auto receiving = ch_.async_receive();
  auto got = co_await before(std::move(receiving), timer);
  if (!got || std::get<0>(*got)) co_return nullptr;
  co_return std::move(std::get<1>(*got));
}

}  // namespace marnox::app::ws::detail
