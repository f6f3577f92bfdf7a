#pragma once
// Small fixtures for the tunnel tests: a connected loopback TCP pair, a coroutine runner
// with a deadline, and raw reads on the peer's side.
#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace marnox::tunnel::testing {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using namespace std::chrono_literals;

inline awaitable<std::pair<tcp::socket, tcp::socket>> socket_pair() {
  auto ex = co_await asio::this_coro::executor;
  tcp::acceptor acc(ex, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  using namespace asio::experimental::awaitable_operators;
  tcp::socket a(ex);
  tcp::socket b = co_await (a.async_connect(acc.local_endpoint(), asio::use_awaitable) &&
                            acc.async_accept(asio::use_awaitable));
  a.set_option(tcp::no_delay(true));
  b.set_option(tcp::no_delay(true));
  co_return std::pair{std::move(a), std::move(b)};
}

// Runs `body` on a fresh io_context, then lets everything it started wind down: tasks
// left running once the body's objects are gone mean a link that never ends.
// `limit` only guards against a hang; tests that fill a quarter-gigabyte payload take it longer
// on a loaded machine or under a sanitizer.
// The body's coroutine is spawned here, by one function for every test.
inline void run_body(awaitable<void> body, std::chrono::seconds limit) {
  asio::io_context ctx;
  bool done = false;
  std::exception_ptr failure;
  asio::co_spawn(ctx, std::move(body), [&](std::exception_ptr e) {
    failure = e;
    done = true;
  });
  ctx.run_for(limit);
  if (failure) std::rethrow_exception(failure);
  ASSERT_TRUE(done) << "test body did not finish in time";
  EXPECT_TRUE(ctx.stopped()) << "tasks still running after the test";
}
template <class F>
void run(F body, std::chrono::seconds limit = std::chrono::seconds(10)) {
  run_body(body(), limit);
}

inline awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// Exactly `n` bytes, or fewer if the stream ends first.
inline awaitable<std::string> read_n(tcp::socket& s, std::size_t n) {
  std::string out(n, '\0');
  auto [ec, got] = co_await asio::async_read(s, asio::buffer(out), asio::as_tuple(asio::use_awaitable));
  out.resize(got);
  co_return out;
}

// Whatever arrives within `d`: empty when nothing does.
inline awaitable<std::string> read_within(tcp::socket& s, std::chrono::milliseconds d) {
  using namespace asio::experimental::awaitable_operators;
  std::string buf(65536, '\0');
  auto r = co_await (s.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable)) ||
                     sleep_for(d));
  if (r.index() == 1) co_return std::string();
  auto [ec, n] = std::get<0>(r);
  buf.resize(n);
  co_return buf;
}

// Reads to the end of the stream.
inline awaitable<std::string> read_to_end(tcp::socket& s) {
  std::string out;
  char buf[65536];
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    out.append(buf, n);
    if (ec) co_return out;
  }
}

inline awaitable<void> write_all(tcp::socket& s, const std::string& bytes) {
  co_await asio::async_write(s, asio::buffer(bytes), asio::use_awaitable);
}

// A frame in wire form.
inline std::string wire(unsigned char tag, const std::string& payload) {
  std::string out;
  out.push_back(static_cast<char>(tag));
  const auto len = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(len >> (8 * i)));
  return out + payload;
}

inline std::string header_only(unsigned char tag, std::uint32_t len) {
  std::string out;
  out.push_back(static_cast<char>(tag));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(len >> (8 * i)));
  return out;
}

}  // namespace marnox::tunnel::testing

// ASSERT_* returns from the function, which a coroutine cannot do.
#define CO_ASSERT(cond)                                     \
  do {                                                      \
    if (!(cond)) {                                          \
      ADD_FAILURE() << "assertion failed: " #cond;          \
      co_return;                                            \
    }                                                       \
  } while (0)
