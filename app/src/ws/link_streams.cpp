// Adapters from the link transports to the reader's MessageStream.
#include "marnox/app/link_streams.hpp"
#include "marnox/app/message_text.hpp"
#include "marnox/web/event_batch.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/error.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace marnox::app::ws {

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// What is read ahead of the reader at most: reading the socket overlaps handling what came
// before, and a node that sends faster than the user interface takes it still meets TCP
// back-pressure once this much waits. Each item counts its payload plus a little, so a
// flood of tiny messages is bounded too.
constexpr std::size_t kReadAheadBytes = 1u << 20;
constexpr std::size_t kItemOverhead = 64;
// A waiting reader is woken once this much has come, or at once when the link is about to
// wait for the node (or stops at the read-ahead bound, or ends): a flood reaches it in a
// few large pieces instead of a wake-up per message, and nothing is held while the link is
// quiet. Each wake-up is also a batch of events the reader hands on (it does so before it
// waits again), so the piece is as large as the read-ahead allows with the socket still
// read while the reader works through it.
constexpr std::size_t kWakeBytes = 256u << 10;
// Texts of messages the reader is done with, kept to read later messages into: in a flood
// the chain then copies each message into memory that is already there, instead of a fresh
// allocation on the link's thread that the reader's thread frees again. Only texts of an
// output frame's size are kept, at most kSpareTexts each with the reader, waiting for the
// chain and with the chain: 1.5 MiB at the most, a few hundred KiB in a flood of 4 KiB frames.
constexpr std::size_t kSpareTexts = 64;
constexpr std::size_t kSpareCapacity = 8u << 10;

// One way of reading: a chain of whole-message reads on the socket's strand fills one queue,
// and whatever the link hands over by other paths (the node's pings, taken out under the
// WebSocket layer, and pongs, which Beast reports from inside a read that then goes on
// reading) joins the same queue. The reader takes the queue in one piece and is woken
// only when it found it empty, so every item reaches it whatever read is in flight.
template <class WebSocket>
class BeastReadHalf : public MessageStream {
  // Shared with the pending read and the control callbacks, which may outlive the stream.
  struct Core {
    explicit Core(std::shared_ptr<WebSocket> w) : ws(std::move(w)), wake(ws->get_executor()) {}
    std::shared_ptr<WebSocket> ws;
    // The socket's strand only: the message being read, and the buffer over it.
    std::string text;
    std::optional<MessageText> text_buffer;
    std::mutex m;
    // What arrived, in order: data messages, pings and pongs and the one outcome that
    // ends reading.
    std::deque<ReadResult> ready;
    std::size_t ready_bytes = 0;
    bool reading = false;  // the chain has a read in flight (or one is being started)
    bool ended = false;    // the terminal outcome is queued or was handed out
    bool waiting = false;  // the reader found nothing and waits for `wake`
    WakeSignal wake;
    std::vector<std::string> spare;         // given back by the reader, for the chain to take
    std::vector<std::string> strand_spare;  // the socket's strand only: taken from `spare`
  };

 public:
  explicit BeastReadHalf(std::shared_ptr<WebSocket> ws) : core_(std::make_shared<Core>(std::move(ws))) {
    // Both run on the socket's strand, inside the pending read; must not block or start I/O.
    std::weak_ptr<Core> weak = core_;
    core_->ws->control_callback([weak](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) hand_over(weak, InboundMessage::pong(std::string(payload)));
    });
    // The node's pings never reach Beast (which would answer them by itself): the reader
    // answers them on the writer's priority lane.
    core_->ws->next_layer().on_ping([weak](std::string payload) { hand_over(weak, InboundMessage::ping(std::move(payload))); });
    core_->ws->next_layer().on_read_wait([weak] { wake_held(weak); });
  }

  ~BeastReadHalf() override {
    auto c = core_;
    asio::dispatch(c->ws->get_executor(), [c] {
      c->ws->control_callback();
      c->ws->next_layer().on_ping(nullptr);
      c->ws->next_layer().on_read_wait(nullptr);
      boost::system::error_code ec;
      beast::get_lowest_layer(*c->ws).close(ec);
    });
  }

 private:
  // The reading task, between reads. Exact: what next() returns at once is queued here or
  // taken already.
  bool ready_impl() const override {
    if (!taken_.empty()) return true;
    std::lock_guard lk(core_->m);
    return !core_->ready.empty();
  }

  // Any executor; one caller at a time.
  Task<ReadResult> next_impl() override {
    for (;;) {
      if (!taken_.empty()) {
        ReadResult item = std::move(taken_.front());
        taken_.pop_front();
        co_return item;
      }
      bool start = false;
      {
        std::lock_guard lk(core_->m);
        taken_.swap(core_->ready);
        // What the reader gave back goes along as a whole, once the chain used up the last.
        if (core_->spare.empty()) core_->spare.swap(returned_);
        returned_.clear();
        core_->ready_bytes = 0;
        core_->waiting = taken_.empty();
        // Room again: the chain stopped at its bound (or has not started) and goes on here.
        if (!core_->reading && !core_->ended) core_->reading = start = true;
      }
      if (start) start_read(core_);
      if (!taken_.empty()) continue;
      if (auto ec = co_await core_->wake.wait())
        co_return ReadResult(Expected<InboundMessage, std::string>(unexpected(ec.message())));
    }
  }

  // Queues one item; wakes the reader when it waits. Returns whether the chain may read on.
  static bool push(Core& c, ReadResult r, std::size_t bytes, bool last) {
    bool wake, more;
    {
      std::lock_guard lk(c.m);
      if (c.strand_spare.empty()) c.strand_spare.swap(c.spare);
      c.ready.push_back(std::move(r));
      c.ready_bytes += bytes + kItemOverhead;
      if (last) c.ended = true;
      more = !c.ended && c.ready_bytes < kReadAheadBytes;
      c.reading = more;
      // Below the wake size the chain reads on, and wakes the reader when it would wait.
      wake = c.waiting && (!more || c.ready_bytes >= kWakeBytes);
      if (wake) c.waiting = false;
    }
    if (wake) c.wake.notify();
    return more;
  }

  static void hand_over(const std::weak_ptr<Core>& weak, InboundMessage m) {
    auto c = weak.lock();
    if (!c) return;
    const std::size_t n = m.data.size();
    // A control item never stops the chain: the read it arrived in is still going.
    bool wake;
    {
      std::lock_guard lk(c->m);
      c->ready.emplace_back(std::move(m));
      c->ready_bytes += n + kItemOverhead;
      wake = std::exchange(c->waiting, false);
    }
    if (wake) c->wake.notify();
  }

  // On the socket's strand, before a read waits for the node: what is held goes to the reader.
  static void wake_held(const std::weak_ptr<Core>& weak) {
    auto c = weak.lock();
    if (!c) return;
    bool wake;
    {
      std::lock_guard lk(c->m);
      wake = c->waiting && !c->ready.empty();
      if (wake) c->waiting = false;
    }
    if (wake) c->wake.notify();
  }

  static void start_read(std::shared_ptr<Core> c) {
    asio::dispatch(c->ws->get_executor(), [c] { read_one(std::move(c)); });
  }

  // On the socket's strand: reads one message and, while there is room, goes straight on
  // with the next.
  static void read_one(std::shared_ptr<Core> c) {
    Core& core = *c;
    if (core.text.capacity() == std::string().capacity() && !core.strand_spare.empty()) {
      core.text = std::move(core.strand_spare.back());
      core.strand_spare.pop_back();
    }
    core.text_buffer.emplace(core.text, &web::SpentText::shared());
    core.ws->async_read(*core.text_buffer, [c = std::move(c)](boost::system::error_code ec, std::size_t) mutable {
      ReadResult r;
      bool last = true;
      std::size_t bytes = 0;
      if (!ec) {
        InboundMessage m;
        m.kind = c->ws->got_text() ? InboundMessage::Kind::Text : InboundMessage::Kind::Binary;
        c->text_buffer->finish();
        c->text_buffer.reset();
        m.data = std::move(c->text);
        c->text = std::string();
        bytes = m.data.size();
        r = std::move(m);
        last = false;
      } else if (ec == websocket::error::closed) {
        r = InboundMessage::close();
      } else if (ec == asio::error::eof) {
        r = std::nullopt;  // the transport ended without a close frame
      } else {
        r = Expected<InboundMessage, std::string>(unexpected(ec.message()));
      }
      if (push(*c, std::move(r), bytes, last)) read_one(std::move(c));
    });
  }

  // The reading task.
  void give_back_impl(std::string data) override {
    if (data.capacity() > kSpareCapacity || returned_.size() >= kSpareTexts) return;
    // Kept as it is: its bytes are the room the next text is read into.
    returned_.push_back(std::move(data));
  }

  std::shared_ptr<Core> core_;
  // Taken from the queue in one piece, handed out one by one (the reader's side only).
  std::deque<ReadResult> taken_;
  std::vector<std::string> returned_;  // given back since the last take (the reader's side only)
};

}  // namespace

MessageText::mutable_buffers_type MessageText::prepare(std::size_t n) {
  if (n > max_size() - size_) throw std::length_error("message text too long");
  if (s_.size() - size_ < n) {
    const std::size_t want = std::max(size_ + n, std::min(s_.size() + s_.size() / 2, max_size()));
    if (want > s_.capacity()) {
      // Into another string: growing the string itself would double its capacity. A spent
      // text is taken when it holds what is asked for and no more room than this step would
      // take and finish() keep.
      std::string grown;
      const bool large = want >= web::SpentText::kSmallest;
      if (large && spent_) grown = spent_->take(size_ + n, want + std::max(kRoomKept, want / 8));
      if (grown.capacity() < size_ + n) grown.reserve(large ? want + want / 16 : want);
      // Over the spent text's first bytes; the rest of them is room prepared below.
      grown.replace(0, std::min(size_, grown.size()), s_.data(), size_);
      s_.swap(grown);
    }
    s_.resize(std::min(want, s_.capacity()));
  }
  return {s_.data() + size_, n};
}

void MessageText::consume(std::size_t n) {
  n = std::min(n, size_);
  s_.erase(0, n);
  size_ -= n;
}

void MessageText::finish() {
  s_.resize(size_);
  // One copy of a message that grew over many fragments; a message of one frame is read
  // into room of its own size (and a sixteenth, for a large one), and a spare's room is
  // under the bound.
  if (s_.capacity() - size_ > std::max(kRoomKept, size_ / 8)) std::string(s_).swap(s_);
}

std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::PlainWebSocket> ws) {
  return std::make_unique<BeastReadHalf<util::ws_dial::PlainWebSocket>>(std::move(ws));
}
std::unique_ptr<MessageStream> beast_read_half(std::shared_ptr<util::ws_dial::TlsWebSocket> ws) {
  return std::make_unique<BeastReadHalf<util::ws_dial::TlsWebSocket>>(std::move(ws));
}

}  // namespace marnox::app::ws
