#pragma once
// Helpers for the tests that run coroutines and child processes.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/util/identity.hpp"

namespace testutil {

namespace detail {

// The end of every coroutine run() spawns: it keeps what the coroutine threw. Runs on
// ioc's thread.
struct RecordEnd {
  std::exception_ptr* err;
  void operator()(std::exception_ptr e) const { *err = e; }
};

inline void run_spawned(boost::asio::io_context& ioc, boost::asio::awaitable<void> task) {
  std::exception_ptr err;
  boost::asio::co_spawn(ioc, std::move(task), RecordEnd{&err});
  ioc.run();
  ioc.restart();
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "coroutine threw: " << e.what();
    }
  }
}

}  // namespace detail

// Runs one coroutine to completion on ioc; an escaping exception fails the test. `f` stays
// here until the coroutine it made has ended: the coroutine may use what `f` captured.
template <class F>
void run(boost::asio::io_context& ioc, F f) {
  detail::run_spawned(ioc, f());
}

// The value of one coroutine run to completion on an io_context of its own.
template <class T>
T await(boost::asio::awaitable<T> a) {
  boost::asio::io_context ioc;
  std::optional<T> out;
  run(ioc, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(a)); });
  return std::move(*out);
}

inline marnox::util::identity::Key key_of(std::uint8_t fill) {
  marnox::util::identity::Key k;
  k.fill(fill);
  return k;
}

inline std::uint16_t free_port() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

inline bool wait_for_port(std::uint16_t port) {
  boost::asio::io_context ioc;
  for (int i = 0; i < 100; ++i) {
    boost::asio::ip::tcp::socket s(ioc);
    boost::system::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A child process that is ended and reaped when the object goes (and with the test, should
// that crash); its output and error go to /dev/null.
struct Child : marnox::testsupport::ChildProcess {
  explicit Child(std::vector<std::string> argv) : ChildProcess(std::move(argv), quiet()) {}
  static Options quiet() {
    Options o;
    o.quiet = true;
    return o;
  }
};

}  // namespace testutil
