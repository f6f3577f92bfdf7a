#include "marnox/tunnel/message_tunnel.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loopback.hpp"

namespace marnox::tunnel {
namespace {

using namespace testing;

const std::string kCloseBytes("\x04\x00\x00\x00\x00", 5);

// A write half that takes bytes only while its gate is open; parked writes complete
// when it opens. Lets a test stall the stream exactly.
struct Gate {
  bool open = false;
  std::vector<std::function<void()>> parked;
  std::string written;
  void release() {
    open = true;
    auto p = std::move(parked);
    for (auto& f : p) f();
  }
};

class GatedWriter {
 public:
  using executor_type = asio::any_io_executor;
  GatedWriter(executor_type ex, std::shared_ptr<Gate> g) : ex_(std::move(ex)), gate_(std::move(g)) {}
  executor_type get_executor() { return ex_; }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& bufs, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, Buffers bufs) {
          auto g = gate_;
          auto ex = asio::get_associated_executor(handler, ex_);
          auto h = std::make_shared<decltype(handler)>(std::move(handler));
          auto complete = [g, bufs, h, ex] {
            std::size_t n = 0;
            for (auto it = asio::buffer_sequence_begin(bufs); it != asio::buffer_sequence_end(bufs); ++it) {
              asio::const_buffer b(*it);
              g->written.append(static_cast<const char*>(b.data()), b.size());
              n += b.size();
            }
            asio::post(ex, [h, n] { std::move(*h)(boost::system::error_code{}, n); });
          };
          if (g->open)
            complete();
          else
            g->parked.emplace_back(std::move(complete));
        },
        token, bufs);
  }

 private:
  executor_type ex_;
  std::shared_ptr<Gate> gate_;
};

// A write half whose every write fails as a reset connection would.
class FailingWriter {
 public:
  using executor_type = asio::any_io_executor;
  explicit FailingWriter(executor_type ex) : ex_(std::move(ex)) {}
  executor_type get_executor() { return ex_; }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers&, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler) {
          auto ex = asio::get_associated_executor(handler, ex_);
          asio::post(ex, [h = std::move(handler)]() mutable {
            std::move(h)(asio::error::connection_reset, 0);
          });
        },
        token);
  }

 private:
  executor_type ex_;
};

struct NoFinish {
  template <class S>
  awaitable<void> operator()(S&) const {
    co_return;
  }
};

using Shared = SharedStream<tcp::socket>;

MessageTunnel tunnel_with_writer(tcp::socket reader_side, auto writer) {
  auto s = std::make_shared<tcp::socket>(std::move(reader_side));
  return MessageTunnel::create(Shared(s), std::move(writer), NoFinish{});
}

// Messages are built inside the coroutine: g++ 12 mishandles class temporaries passed to
// a coroutine within a co_await expression.
awaitable<Status<IoError>> send(auto& sink, WsKind kind, std::string_view payload) {
  WebSocketMessage m{kind, std::string(payload), {}};
  co_return co_await sink.send(std::move(m));
}
awaitable<Status<IoError>> send_close(auto& sink, std::uint16_t code, std::string_view reason) {
  WebSocketMessage m = WebSocketMessage::close_with(CloseReason{code, std::string(reason)});
  co_return co_await sink.send(std::move(m));
}
awaitable<Status<IoError>> send_message(auto& sink, const WebSocketMessage& m) {
  WebSocketMessage copy = m;
  co_return co_await sink.send(std::move(copy));
}
awaitable<void> write_str(tcp::socket& s, std::string_view bytes) {
  co_await asio::async_write(s, asio::buffer(bytes), asio::use_awaitable);
}

void expect_tunnel_closed(const Status<IoError>& r) {
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(r.error().message, "tunnel closed");
}

TEST(MessageTunnel, AnswersPingBeforeAnyoneReadsThenYieldsIt) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    const std::string ping = wire(2, "\x01\x02");
    co_await write_str(peer, ping);
    EXPECT_EQ(co_await read_n(peer, 7), wire(3, "\x01\x02"));
    auto m = co_await t.next();
    CO_ASSERT(m && *m);
    EXPECT_EQ(**m, WebSocketMessage::ping("\x01\x02"));
  });
}

TEST(MessageTunnel, CloseGoesOutBareAndEndsSending) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    EXPECT_TRUE(co_await send_close(t, 1000, "done"));
    (void)co_await send(t, WsKind::Text, "behind the close");  // may be queued, never written
    EXPECT_EQ(co_await read_to_end(peer), kCloseBytes);
    expect_tunnel_closed(co_await send(t, WsKind::Text, "after"));
  });
}

TEST(MessageTunnel, TwoAdaptersCarryEveryKindAndDropCloseReasons) {
  run([]() -> awaitable<void> {
    auto [x, y] = co_await socket_pair();
    auto a = MessageTunnel::over_socket(std::move(x));
    auto b = MessageTunnel::over_socket(std::move(y));
    const std::vector<WebSocketMessage> msgs = {WebSocketMessage::text("{\"type\":\"auth\"}"),
                                                WebSocketMessage::binary(std::string("\x00\xFF", 2)),
                                                WebSocketMessage::pong("p"), WebSocketMessage::text("")};
    for (const auto& m : msgs) EXPECT_TRUE(co_await send_message(a, m));
    for (const auto& m : msgs) {
      auto got = co_await b.next();
      CO_ASSERT(got && *got);
      EXPECT_EQ(**got, m);
    }
    EXPECT_TRUE(co_await send_close(a, 4000, "bye"));
    auto close = co_await b.next();
    CO_ASSERT(close && *close);
    EXPECT_EQ(**close, WebSocketMessage::close_with());
    EXPECT_FALSE(co_await b.next());  // the end follows the close
  });
}

TEST(MessageTunnel, FirstFrameIsLimitedLaterOnesAreNot) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    const std::string big = wire(1, std::string(262145, 'x'));
    co_await write_str(peer, big);
    auto err = co_await t.next();
    CO_ASSERT(err && !*err);
    EXPECT_EQ(err->error().message, "tunnel frame of 262145 bytes exceeds the 262144 byte limit");
    EXPECT_FALSE(co_await t.next());
  });
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    const std::string bytes = wire(0, "hello") + wire(1, std::string(262145, 'x'));
    co_await write_str(peer, bytes);
    auto first = co_await t.next();
    CO_ASSERT(first && *first);
    auto big = co_await t.next();
    CO_ASSERT(big && *big);
    EXPECT_EQ((*big)->payload.size(), 262145u);
  });
}

TEST(MessageTunnel, ReadsNothingPastTheFirstFrameUntilAskedAgain) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    // A ping is answered as soon as it is read, so the pong shows when reading resumed.
    const std::string bytes = wire(0, "first") + wire(2, "later");
    co_await write_str(peer, bytes);
    auto first = co_await t.next();
    CO_ASSERT(first && *first);
    EXPECT_EQ(co_await read_within(peer, 150ms), "");
    auto ping = co_await t.next();
    CO_ASSERT(ping && *ping);
    EXPECT_EQ(**ping, WebSocketMessage::ping("later"));
    EXPECT_EQ(co_await read_n(peer, 10), wire(3, "later"));
  });
}

TEST(MessageTunnel, DroppingTheAdapterClosesAndFinishes) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    { auto t = MessageTunnel::over_socket(std::move(mine)); }
    EXPECT_EQ(co_await read_to_end(peer), kCloseBytes);
  });
  // The same once split: both halves must go.
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto [sink, stream] = MessageTunnel::over_socket(std::move(mine)).split();
    auto held = std::make_unique<TunnelStream>(std::move(stream));
    { auto gone = std::move(sink); }
    EXPECT_EQ(co_await read_within(peer, 100ms), "");
    held.reset();
    EXPECT_EQ(co_await read_to_end(peer), kCloseBytes);
  });
}

TEST(MessageTunnel, ClosingTheSinkAloneSendsNothing) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = std::make_unique<MessageTunnel>(MessageTunnel::over_socket(std::move(mine)));
    t->close();
    expect_tunnel_closed(co_await send(*t, WsKind::Text, "x"));
    EXPECT_EQ(co_await read_within(peer, 150ms), "");
    t.reset();
    EXPECT_EQ(co_await read_to_end(peer), kCloseBytes);
  });
}

TEST(MessageTunnel, RefusesOversizeMessageAndKeepsTheLink) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    const std::string huge(kMaxFramePayload + 1, 'x');
    auto r = co_await send(t, WsKind::Binary, huge);
    CO_ASSERT(!r);
    EXPECT_EQ(r.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message, "tunnel frame of 268435457 bytes exceeds limit");
    EXPECT_TRUE(co_await send(t, WsKind::Text, "still here"));
    EXPECT_EQ(co_await read_n(peer, 15), wire(0, "still here"));
  }, std::chrono::seconds(120));
}

TEST(MessageTunnel, WriteFailureEndsTheWholeLink) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto ex = co_await asio::this_coro::executor;
    auto t = tunnel_with_writer(std::move(mine), FailingWriter(ex));
    EXPECT_TRUE(co_await send(t, WsKind::Text, "doomed"));
    // The peer stays silent: only the failed write can end the reading side.
    auto err = co_await t.next();
    CO_ASSERT(err && !*err);
    EXPECT_EQ(err->error().code, asio::error::connection_reset);
    EXPECT_FALSE(co_await t.next());
    expect_tunnel_closed(co_await send(t, WsKind::Text, "later"));
  });
}

TEST(MessageTunnel, SendersWaitWhileTheStreamIsStalled) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto ex = co_await asio::this_coro::executor;
    auto gate = std::make_shared<Gate>();
    auto t = tunnel_with_writer(std::move(mine), GatedWriter(ex, gate));
    // One frame in the writer's hands, sixteen queued.
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(co_await send(t, WsKind::Binary, std::to_string(i)));
    bool sent = false;
    asio::co_spawn(ex, [&]() -> awaitable<void> {
      EXPECT_TRUE(co_await send(t, WsKind::Binary, "17"));
      sent = true;
    }, asio::detached);
    co_await sleep_for(150ms);
    EXPECT_FALSE(sent);
    gate->release();
    for (int i = 0; i < 100 && !sent; ++i) co_await sleep_for(5ms);
    EXPECT_TRUE(sent);
    std::string expected;
    for (int i = 0; i <= 17; ++i) expected += wire(1, std::to_string(i));
    // The last send returns once its frame is queued; the writer drains the queue after.
    for (int i = 0; i < 1000 && gate->written.size() < expected.size(); ++i) co_await sleep_for(5ms);
    EXPECT_EQ(gate->written, expected);
  });
}

TEST(MessageTunnel, ReadingStopsWhenSixteenMessagesWait) {
  run([]() -> awaitable<void> {
    auto [peer, mine] = co_await socket_pair();
    auto t = MessageTunnel::over_socket(std::move(mine));
    std::string bytes = wire(0, "first");
    for (int i = 0; i < 40; ++i) bytes += wire(2, std::string(1, char(i)));
    co_await write_all(peer, bytes);
    EXPECT_TRUE(co_await t.next());  // the first frame
    EXPECT_TRUE(co_await t.next());  // ping 0, taken at once
    co_await sleep_for(200ms);
    // Pongs show which pings were read: ping 0, sixteen waiting, one held by the reader.
    std::string pongs;
    for (std::string more; !(more = co_await read_within(peer, 100ms)).empty();) pongs += more;
    EXPECT_EQ(pongs.size(), 18u * 6);
    for (int i = 1; i < 40; ++i) {
      auto m = co_await t.next();
      CO_ASSERT(m && *m);
      EXPECT_EQ(**m, WebSocketMessage::ping(std::string(1, char(i))));
    }
    pongs += co_await read_n(peer, 40 * 6 - pongs.size());
    EXPECT_EQ(pongs.size(), 40u * 6);
  });
}

}  // namespace
}  // namespace marnox::tunnel

namespace marnox::tunnel {
namespace {

TEST(MessageTunnel, SurvivesTeardownOfItsContextWithLinksStillOpen) {
  // A process ending with links open: the context stops, the adapters go, then the context
  // itself, with both pump tasks of both ends still suspended.
  asio::io_context ctx;
  std::optional<MessageTunnel> a, b;
  bool exchanged = false;
  asio::co_spawn(ctx, [&]() -> awaitable<void> {
    auto [x, y] = co_await testing::socket_pair();
    a.emplace(MessageTunnel::over_socket(std::move(x)));
    b.emplace(MessageTunnel::over_socket(std::move(y)));
    WebSocketMessage m = WebSocketMessage::text("hello");
    EXPECT_TRUE(co_await a->send(std::move(m)));
    auto got = co_await b->next();
    exchanged = got && *got;
    ctx.stop();
  }, asio::detached);
  ctx.run_for(std::chrono::seconds(10));
  EXPECT_TRUE(exchanged);
  b.reset();
  a.reset();
}

}  // namespace
}  // namespace marnox::tunnel
