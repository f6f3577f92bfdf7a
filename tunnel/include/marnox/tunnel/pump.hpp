#pragma once
// The frame pump of one tunnel link: a reader task and a writer task that move frames
// between a byte stream and two bounded queues of 16 items each.
//
// Back-pressure runs end to end: a consumer that stops taking messages fills the inbound
// queue and the reader task stops reading the stream, so the transport's flow control
// slows the peer; a slow peer fills the outbound queue and senders wait.
//
// The first inbound frame is limited to 256 KiB, and nothing beyond it is taken from the
// stream until the consumer has taken it and asks for the next one; from then on frames up
// to 256 MiB are read ahead, at most 16 waiting.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>

#include "marnox/tunnel/frame.hpp"
#include "marnox/tunnel/pipe.hpp"

namespace marnox::tunnel {

inline constexpr std::size_t kPumpQueueCapacity = 16;
inline constexpr std::uint32_t kFirstFrameMax = 262144;

// What the three queues of a pump carry, one item type for the three: the
// inbound queue takes frames, a read error and the end; the outbound queue frames and the
// end; the go-ahead queue only its one end marker.
struct PumpEnd {};
using PumpItem = std::variant<Frame, IoError, PumpEnd>;
using InboundEnd = PumpEnd;
using InboundItem = PumpItem;
using OutboundEnd = PumpEnd;
using OutboundItem = PumpItem;

// What the two pump tasks, the inbox and the senders share. The queues are the only
// state touched from outside the pump's strand.
struct PumpShared {
  explicit PumpShared(boost::asio::any_io_executor strand_ex)
      : strand(strand_ex),
        inbound(strand_ex, kPumpQueueCapacity),
        outbound(strand_ex, kPumpQueueCapacity),
        go_ahead(strand_ex, 1) {}

  boost::asio::any_io_executor strand;
  Pipe<InboundItem> inbound;
  Pipe<OutboundItem> outbound;
  Pipe<PumpItem> go_ahead;
  std::atomic<int> outbound_senders{0};
  std::atomic<bool> inbox_dropped{false};

  // Touched only on the strand.
  bool reader_running = true;
  std::optional<IoError> write_error;
  boost::asio::cancellation_signal reader_cancel;

  // Interrupts whatever the reader task waits for. Runs on the strand.
  void cancel_reader() {
    if (reader_running) reader_cancel.emit(boost::asio::cancellation_type::terminal);
  }
  // On the strand.
  bool reader_should_stop() const { return inbox_dropped.load() || write_error.has_value(); }

  // Called when a pump task is destroyed without having finished, which only happens
  // while its execution context is torn down.
  void abandon() {
    inbound.abandon();
    outbound.abandon();
    go_ahead.abandon();
  }
};

namespace detail {
// Marks the pump abandoned if the task's frame goes away before the task finished.
struct TaskGuard {
  PumpShared& s;
  bool finished = false;
  ~TaskGuard() {
    if (!finished) s.abandon();
  }
};
}  // namespace detail

// One counted sender of the outbound queue. When the last one goes, the writer task
// writes the closing frame (unless one went out already) and finishes the stream.
class OutboundSender {
 public:
  OutboundSender() = default;
  explicit OutboundSender(std::shared_ptr<PumpShared> s) : s_(std::move(s)) {
    if (s_) s_->outbound_senders.fetch_add(1);
  }
  OutboundSender(const OutboundSender& o) : OutboundSender(o.s_) {}
  OutboundSender(OutboundSender&& o) noexcept : s_(std::move(o.s_)) {}
  OutboundSender& operator=(OutboundSender o) noexcept {
    release();
    s_ = std::move(o.s_);
    return *this;
  }
  ~OutboundSender() { release(); }

  // Waits for a free slot. Closed once the writer task has ended or this sender was
  // released. Any thread.
  boost::asio::awaitable<SendResult> send(Frame f) {
    if (!s_) co_return SendResult::Closed;
    co_return co_await s_->outbound.send(std::move(f));
  }
  bool writer_gone() const { return !s_ || s_->outbound.is_shut(); }

  void release() {
    if (!s_) return;
    if (s_->outbound_senders.fetch_sub(1) == 1) s_->outbound.post(OutboundEnd{});
    s_.reset();
  }

 private:
  std::shared_ptr<PumpShared> s_;
};

// The receiving end of a pump. Dropping it stops the reader task at once.
class FrameInbox {
 public:
  explicit FrameInbox(std::shared_ptr<PumpShared> s) : s_(std::move(s)) {}
  FrameInbox(FrameInbox&&) noexcept = default;
  FrameInbox& operator=(FrameInbox&&) = delete;
  ~FrameInbox();

  // The next frame or read error; none at the end. The first call after the first item
  // lets the reader task read past the first frame. A cancelled wait gives an
  // operation_aborted error. One task at a time.
  boost::asio::awaitable<std::optional<std::variant<Frame, IoError>>> next();

 private:
  std::shared_ptr<PumpShared> s_;
  bool go_ahead_pending_ = true;
  bool first_seen_ = false;
  bool ended_ = false;
};

// One step of the reader task for one read result; whether the task reads on.
// Runs on the pump's strand.
boost::asio::awaitable<bool> deliver(ReadResult result, Pipe<InboundItem>& inbound,
                                     OutboundSender& outbound);

namespace detail {

template <class S>
boost::asio::awaitable<void> writer_task(std::shared_ptr<PumpShared> s, FrameWriter<S> w,
                                         auto finish) {
  TaskGuard guard{*s};
  bool close_sent = false;
  for (;;) {
    auto item = co_await s->outbound.receive();
    if (!item || std::holds_alternative<OutboundEnd>(*item)) {
      // Every sender is gone.
      const Frame close = Frame::close();
      if (!close_sent) (void)co_await w.write_frame(close);
      co_await finish(w.stream());
      break;
    }
    const Frame& f = std::get<Frame>(*item);
    auto r = co_await w.write_frame(f);
    if (!r) {
      // The link cannot send any more: end it as a whole, so the reader side reports the
      // failure and the link's owner tears it down. No close frame, no finish.
      s->outbound.shutdown();
      s->write_error = std::move(r.error());
      s->cancel_reader();
      guard.finished = true;
      co_return;
    }
    if (f.kind == FrameKind::Close) {
      close_sent = true;
      co_await finish(w.stream());
      break;
    }
  }
  s->outbound.shutdown();  // frames queued behind a close are dropped; later sends fail
  guard.finished = true;
}

template <class S>
boost::asio::awaitable<void> reader_task(std::shared_ptr<PumpShared> s, FrameReader<S> r,
                                         OutboundSender out) {
  TaskGuard guard{*s};
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  std::optional<FrameReader<S>> reader(std::move(r));
  reader->set_max(kFirstFrameMax);
  bool first = true;
  while (!s->reader_should_stop()) {
    ReadResult res = co_await reader->read_frame();
    if (s->reader_should_stop()) break;
    if (!co_await deliver(std::move(res), s->inbound, out)) break;
    if (first) {
      first = false;
      if (!co_await s->go_ahead.receive()) break;
      reader->set_max(kMaxFramePayload);
    }
  }
  s->reader_running = false;
  reader.reset();  // releases the receive half
  out.release();
  if (s->write_error && !s->inbox_dropped) {
    InboundItem err = *s->write_error;
    (void)co_await s->inbound.send(std::move(err));
  }
  InboundItem end = InboundEnd{};
  (void)co_await s->inbound.send(std::move(end));
  guard.finished = true;
}

}  // namespace detail

struct Pump {
  FrameInbox inbox;
  OutboundSender outbound;
};

// Starts the writer task, then the reader task, on one strand of the stream's executor;
// both detached. `finish(stream)` half-closes the sending direction (an awaitable).
template <class R, class W, class Finish>
Pump spawn_pump(FrameReader<R> reader, FrameWriter<W> writer, Finish finish) {
  namespace asio = boost::asio;
  asio::any_io_executor strand = asio::make_strand(reader.stream().get_executor());
  auto s = std::make_shared<PumpShared>(strand);
  OutboundSender for_reader(s);
  OutboundSender for_caller(s);
  asio::co_spawn(strand, detail::writer_task(s, std::move(writer), std::move(finish)),
                 asio::detached);
  asio::co_spawn(strand, detail::reader_task(s, std::move(reader), std::move(for_reader)),
                 asio::bind_cancellation_slot(s->reader_cancel.slot(), asio::detached));
  return Pump{FrameInbox(s), std::move(for_caller)};
}

}  // namespace marnox::tunnel
