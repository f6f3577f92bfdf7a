// The shared tunnel dialer over a counting stand-in transport: one bind shared by every
// dial, a rebind after a mark, and the failures of each tunnel step.
#include <gtest/gtest.h>

#include <atomic>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "../app_test_util.hpp"
#include "marnox/app/pilk_transport.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
namespace ep = marnox::tunnel::endpoint;

namespace pilk_transport_test {
namespace {

struct Counts {
  std::atomic<int> binds{0};
  std::atomic<int> closes{0};
  std::atomic<int> network_changes{0};
  std::atomic<int> connects{0};
  bool fail_bind = false;
  bool fail_connect = false;
  std::string last_relay;
};

class FakeEndpoint : public ep::Endpoint {
 public:
  explicit FakeEndpoint(std::shared_ptr<Counts> c) : c_(std::move(c)) {}
  asio::awaitable<Expected<std::shared_ptr<ep::Connection>, ep::TunnelError>> connect(ep::EndpointAddr,
                                                                                   std::string) override {
    ++c_->connects;
    co_return unexpected(ep::TunnelError{"no route to the endpoint", {}});
  }
  asio::awaitable<void> close() override {
    ++c_->closes;
    closed_ = true;
    co_return;
  }
  asio::awaitable<void> network_change() override {
    ++c_->network_changes;
    co_return;
  }
  bool is_closed() const override { return closed_; }

 private:
  std::shared_ptr<Counts> c_;
  bool closed_ = false;
};

class FakeTransport : public ep::Transport {
 public:
  explicit FakeTransport(std::shared_ptr<Counts> c) : c_(std::move(c)) {}
  asio::awaitable<Expected<std::shared_ptr<ep::Endpoint>, ep::TunnelError>> bind(ep::SecretKey,
                                                                               ep::RelayUrl relay) override {
    ++c_->binds;
    c_->last_relay = relay.text;
    // Long enough for a second caller to queue behind this bind.
    asio::steady_timer t(co_await asio::this_coro::executor, 50ms);
    co_await t.async_wait(asio::use_awaitable);
    if (c_->fail_bind) co_return unexpected(ep::TunnelError{"address in use", {}});
    co_return std::shared_ptr<ep::Endpoint>(std::make_shared<FakeEndpoint>(c_));
  }

 private:
  std::shared_ptr<Counts> c_;
};

// Installs the stand-in and a fresh slot state for one test.
struct Fixture {
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  Fixture() {
    ep::set_transport(std::make_shared<FakeTransport>(counts));
    ws::dialer().set_relay_url("kolm-relay://127.0.0.1:1");
    ws::dialer().mark();  // the next get() drops whatever an earlier test left
  }
  ~Fixture() {
    ws::dialer().mark();
    ep::set_transport(nullptr);
    ws::dialer().set_relay_url(std::nullopt);
  }
  std::shared_ptr<ws::Dialer> get() {
    auto d = test::run(ws::dialer().get());
    EXPECT_TRUE(d) << (d ? "" : d.error().full_text());
    return d ? *d : nullptr;
  }
};

const std::string kId(64, 'a');

}  // namespace

TEST(DialerSlot, BindsOnceAndSharesTheEndpoint) {
  Fixture f;
  auto a = f.get();
  auto b = f.get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(f.counts->binds, 1);
  EXPECT_EQ(f.counts->last_relay, "kolm-relay://127.0.0.1:1");
}

TEST(DialerSlot, ConcurrentCallersWaitForOneBind) {
  Fixture f;
  auto both = test::run([]() -> Task<std::pair<std::shared_ptr<ws::Dialer>, std::shared_ptr<ws::Dialer>>> {
    using namespace asio::experimental::awaitable_operators;
    auto x = ws::dialer().get();
    auto y = ws::dialer().get();
    auto [a, b] = co_await (std::move(x) && std::move(y));
    co_return std::pair{a ? *a : nullptr, b ? *b : nullptr};
  }());
  ASSERT_TRUE(both.first);
  EXPECT_EQ(both.first, both.second);
  EXPECT_EQ(f.counts->binds, 1);
}

TEST(DialerSlot, MarkRebindsOnceAndTheOldEndpointLivesWhileHeld) {
  Fixture f;
  auto old = f.get();
  ws::dialer().mark();
  ws::dialer().mark();  // several marks, one rebind
  auto fresh = f.get();
  EXPECT_NE(old, fresh);
  EXPECT_EQ(f.counts->binds, 2);
  EXPECT_EQ(f.get(), fresh);
  EXPECT_EQ(f.counts->closes, 0);
  old.reset();  // the last holder of the old endpoint closes it, on the run time
  for (int i = 0; i < 100 && f.counts->closes == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.counts->closes, 1);
}

TEST(DialerSlot, NetworkChangeTellsTheEndpointAndMarks) {
  Fixture f;
  test::run(ws::dialer().network_change());  // nothing bound yet: only the mark
  EXPECT_EQ(f.counts->network_changes, 0);
  auto d = f.get();
  EXPECT_EQ(f.counts->binds, 1);
  test::run(ws::dialer().network_change());
  EXPECT_EQ(f.counts->network_changes, 1);
  EXPECT_TRUE(ws::dialer().marked());
  EXPECT_NE(f.get(), d);
  EXPECT_FALSE(ws::dialer().marked());
}

TEST(DialerSlot, FailedBindLeavesTheSlotEmpty) {
  Fixture f;
  f.counts->fail_bind = true;
  auto r = test::run(ws::dialer().get());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "failed to bind tunnel dialer endpoint");
  EXPECT_EQ(r.error().causes, (std::vector<std::string>{"failed to bind pilk endpoint", "address in use"}));
  EXPECT_FALSE(test::run(ws::dialer().current()));
  f.counts->fail_bind = false;
  EXPECT_TRUE(f.get());
  EXPECT_EQ(f.counts->binds, 2);
}

TEST(OpenPilk, EachFailureHasItsTextAndMarksForRebind) {
  Fixture f;
  struct Case {
    std::string id;
    std::optional<std::string> relay;
    std::string message;
  } cases[] = {
      {"xyz", std::nullopt, "invalid tunnel endpoint id: an endpoint id has 64 hex or 52 base32 characters, not 3"},
      {kId, std::string("not a url"), "invalid tunnel relay URL"},
      {kId, std::nullopt, "tunnel connect failed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    f.get();
    EXPECT_FALSE(ws::dialer().marked());
    auto r = test::run(ws::open_pilk(c.id, c.relay));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_TRUE(ws::dialer().marked());
  }
  EXPECT_EQ(f.counts->connects, 1);
}

TEST(OpenPilk, BindTimeOutDoesNotMark) {
  Fixture f;
  ws::PilkTimeouts t;
  t.bind = 10ms;  // shorter than the stand-in's bind
  ASSERT_TRUE(test::run(ws::dialer().get()));  // clears the fixture's mark
  ws::dialer().mark();
  auto r = test::run(ws::open_pilk(kId, std::nullopt, t));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "tunnel endpoint bind timed out");
  EXPECT_FALSE(ws::dialer().marked());
  // The abandoned bind stored nothing; the next one starts afresh.
  EXPECT_FALSE(test::run(ws::dialer().current()));
}

}  // namespace pilk_transport_test
