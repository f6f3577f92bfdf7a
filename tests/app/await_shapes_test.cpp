// Which expressions may stand inside a co_await with this compiler. g++ 12 destroys twice an
// aggregate, or a lambda's closure, that is built inside a co_await expression and needs
// destroying (the second time after the await resumes): the house names such a value
// before it awaits. Everything else inside a co_await is destroyed once, which the safe
// table holds; under AddressSanitizer a second destruction is a reported double free, and
// without it the count of destructions tells.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "app_test_util.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace asio::experimental::awaitable_operators;

namespace await_shapes {

// Counts the live instances and the destructions of an instance already destroyed. Its
// heap parts make a second destruction a double free for the sanitizer.
int live = 0;
int destroyed_twice = 0;
struct Tracked {
  std::shared_ptr<int> value = std::make_shared<int>(7);
  std::string text = std::string(64, 'x');
  bool alive = true;
  Tracked() { ++live; }
  Tracked(const Tracked& o) : value(o.value), text(o.text) { ++live; }
  Tracked(Tracked&& o) noexcept : value(std::move(o.value)), text(std::move(o.text)) { ++live; }
  ~Tracked() {
    if (!alive) ++destroyed_twice;
    alive = false;
    --live;
  }
  int get() const { return value ? *value : -1; }
};
Tracked make_tracked() { return Tracked{}; }

// An aggregate: built with braces, no constructor of its own.
struct Holder {
  Tracked t;
  Task<int> get() const;
};

Holder make_holder() { return Holder{}; }

// A class with a constructor, which braces call (the shape of a message built from one of
// its alternatives).
class Boxed {
 public:
  explicit Boxed(Tracked t) : t_(std::move(t)) {}
  int get() const { return t_.get(); }

 private:
  Tracked t_;
};

// Suspends once, so what the await expression holds must outlive a resumption.
Task<int> resumed(int v) {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  co_return v;
}
Task<int> Holder::get() const { co_return co_await resumed(t.get()); }
Task<int> by_value(Tracked t) {
  co_await resumed(0);
  co_return t.get();
}
Task<int> by_ref(const Tracked& t) {
  co_await resumed(0);
  co_return t.get();
}
Task<int> boxed_by_value(Boxed b) {
  co_await resumed(0);
  co_return b.get();
}
Task<int> holder_by_value(Holder h) {
  co_await resumed(0);
  co_return h.t.get();
}
template <class F>
Task<int> with_callable(F f) {
  co_await resumed(0);
  co_return f();
}

// An initiation that holds its state in its arguments, the way run_on passes the task.
Task<int> initiation_with_arguments() {
  auto ex = co_await asio::this_coro::executor;
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(int)>(
      [](auto handler, asio::any_io_executor ex, Tracked t) {
        asio::post(ex, [h = std::move(handler), v = t.get()]() mutable { std::move(h)(v); });
      },
      asio::use_awaitable, ex, Tracked{});
}

struct Shape {
  const char* name;
  Task<int> (*run)();
  int expected;
};

const Shape kSafe[] = {
    {"a temporary argument by value", []() -> Task<int> { co_return co_await by_value(Tracked{}); }, 7},
    {"a temporary bound to a reference parameter", []() -> Task<int> { co_return co_await by_ref(Tracked{}); }, 7},
    {"a class with a constructor built with braces",
     []() -> Task<int> { co_return co_await boxed_by_value(Boxed{Tracked{}}); }, 7},
    {"a call's result as the argument", []() -> Task<int> { co_return co_await by_value(make_tracked()); }, 7},
    {"an aggregate returned by a call", []() -> Task<int> { co_return co_await holder_by_value(make_holder()); }, 7},
    {"a member coroutine of a named object",
     []() -> Task<int> {
       Holder h;
       co_return co_await h.get();
     },
     7},
    {"one of two awaits (||)",
     []() -> Task<int> {
       auto r = co_await (by_value(Tracked{}) || resumed(1));
       co_return r.index() == 0 ? std::get<0>(r) : -1;
     },
     7},
    {"both of two awaits (&&)",
     []() -> Task<int> {
       auto [a, b] = co_await (by_value(Tracked{}) && by_ref(Tracked{}));
       co_return a + b;
     },
     14},
    {"a conditional between two awaits",
     []() -> Task<int> {
       bool first = true;
       co_return first ? co_await by_value(Tracked{}) : co_await by_ref(Tracked{});
     },
     7},
    {"a std::function built and called in the await",
     []() -> Task<int> {
       std::function<Task<int>()> f = [] { return by_value(Tracked{}); };
       co_return co_await std::function<Task<int>()>(f)();
     },
     7},
    {"an initiation whose state is in its arguments", initiation_with_arguments, 7},
    {"an aggregate named before the await",
     []() -> Task<int> {
       Holder h{Tracked{}};
       co_return co_await holder_by_value(std::move(h));
     },
     7},
    {"a lambda coroutine named before the await",
     []() -> Task<int> {
       auto f = [t = Tracked{}]() -> Task<int> { co_return co_await resumed(t.get()); };
       co_return co_await f();
     },
     7},
    {"an initiation lambda named before the await",
     []() -> Task<int> {
       auto ex = co_await asio::this_coro::executor;
       auto init = [t = Tracked{}, ex](auto handler) {
         asio::post(ex, [h = std::move(handler), v = t.get()]() mutable { std::move(h)(v); });
       };
       co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(int)>(std::move(init),
                                                                                            asio::use_awaitable);
     },
     7},
};

// The shapes g++ 12 destroys twice, built inside the await. Kept for the compilers that
// build them soundly; on g++ 12 each of them fails this test.
#if defined(__clang__) || __GNUC__ >= 13
const Shape kBuiltInside[] = {
    {"an aggregate argument", []() -> Task<int> { co_return co_await holder_by_value(Holder{Tracked{}}); }, 7},
    {"a member coroutine of an aggregate temporary", []() -> Task<int> { co_return co_await Holder{}.get(); }, 7},
    {"a lambda coroutine called in the await",
     []() -> Task<int> {
       co_return co_await [t = Tracked{}]() -> Task<int> { co_return co_await resumed(t.get()); }();
     },
     7},
    {"a lambda argument", []() -> Task<int> { co_return co_await with_callable([t = Tracked{}] { return t.get(); }); },
     7},
    {"an initiation lambda with captures",
     []() -> Task<int> {
       auto ex = co_await asio::this_coro::executor;
       co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(int)>(
           [t = Tracked{}, ex](auto handler) {
             asio::post(ex, [h = std::move(handler), v = t.get()]() mutable { std::move(h)(v); });
           },
           asio::use_awaitable);
     },
     7},
};
#endif

void expect_destroyed_once(const Shape& shape) {
  live = 0;
  destroyed_twice = 0;
  EXPECT_EQ(test::run(shape.run()), shape.expected) << shape.name;
  EXPECT_EQ(destroyed_twice, 0) << shape.name;
  EXPECT_EQ(live, 0) << shape.name;
}

TEST(AwaitShapes, WhatTheHouseAwaitsInPlaceIsDestroyedOnce) {
  for (const auto& shape : kSafe) expect_destroyed_once(shape);
}

#if defined(__clang__) || __GNUC__ >= 13
TEST(AwaitShapes, AggregatesAndLambdasBuiltInsideAnAwaitAreDestroyedOnce) {
  for (const auto& shape : kBuiltInside) expect_destroyed_once(shape);
}
#endif

}  // namespace await_shapes
