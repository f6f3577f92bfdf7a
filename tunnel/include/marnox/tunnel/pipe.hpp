#pragma once
// A bounded, thread-safe queue between asynchronous tasks, on top of Asio's concurrent
// channel. Adds what the tunnel pump needs and the channel alone gets wrong: `shutdown`
// fails every waiting and later sender at once (cancel plus close under one lock, so no
// sender slips in between and waits forever), and the receiver sees buffered items until
// the senders put an end marker of their own, since closing the channel drops them.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>
#include <optional>
#include <utility>

#include "marnox/util/await.hpp"

namespace marnox::tunnel {

// Whether an item went in; anything else drops it, so the sender must look.
enum class [[nodiscard]] SendResult { Sent, Closed, Cancelled };

template <class T>
class Pipe {
 public:
  Pipe(boost::asio::any_io_executor ex, std::size_t capacity) : ch_(std::move(ex), capacity) {}

  // Waits while the pipe is full. Closed: the receiving side is gone and the item is
  // dropped. Cancelled: the waiting task was cancelled.
  // Runs on the calling task's executor; any thread.
  boost::asio::awaitable<SendResult> send(T item) {
    {
      std::lock_guard lk(mu_);
      if (shut_) co_return SendResult::Closed;
      if (ch_.try_send(boost::system::error_code{}, std::move(item))) co_return SendResult::Sent;
    }
    auto [ec] = co_await async_send(std::move(item), util::use_tuple);
    if (!ec) co_return SendResult::Sent;
    std::lock_guard lk(mu_);
    co_return shut_ ? SendResult::Closed : SendResult::Cancelled;
  }

  // Queues without waiting for the item to be taken; for use from destructors.
  void post(T item) {
    std::lock_guard lk(mu_);
    if (shut_) return;
    ch_.async_send(boost::system::error_code{}, std::move(item), boost::asio::detached);
  }

  bool try_send(T& item) {
    std::lock_guard lk(mu_);
    return !shut_ && ch_.try_send(boost::system::error_code{}, std::move(item));
  }

  // The next item; none once shut down or when the waiting task was cancelled.
  boost::asio::awaitable<std::optional<T>> receive() {
    std::optional<T> got;
    if (is_shut()) co_return got;
    if (ch_.try_receive([&](boost::system::error_code ec, T v) {
          if (!ec) got.emplace(std::move(v));
        }))
      co_return got;
    auto [ec, v] = co_await ch_.async_receive();
    if (ec) co_return std::nullopt;
    co_return std::optional<T>(std::move(v));
  }

  // Fails every waiting and later send; buffered items are dropped. Any thread.
  void shutdown() {
    std::lock_guard lk(mu_);
    if (shut_) return;
    shut_ = true;
    ch_.cancel();
    ch_.close();
  }

  // For a pipe whose execution context is being destroyed: its channel may no longer be
  // consistent, so later operations fail without touching it.
  void abandon() {
    std::lock_guard lk(mu_);
    shut_ = true;
  }

  bool is_shut() const {
    std::lock_guard lk(mu_);
    return shut_;
  }

 private:
  using Channel = util::Channel<void(boost::system::error_code, T)>;

  template <class Token>
  auto async_send(T item, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler, T item) {
          std::unique_lock lk(mu_);
          if (shut_) {
            lk.unlock();
            auto ex = boost::asio::get_associated_executor(handler, ch_.get_executor());
            boost::asio::post(ex, [h = std::move(handler)]() mutable {
              std::move(h)(boost::asio::experimental::error::channel_closed);
            });
            return;
          }
          ch_.async_send(boost::system::error_code{}, std::move(item), std::move(handler));
        },
        token, std::move(item));
  }

  mutable std::mutex mu_;
  bool shut_ = false;
  Channel ch_;
};

}  // namespace marnox::tunnel
