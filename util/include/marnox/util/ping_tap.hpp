#pragma once
// A read filter under a client WebSocket stream that takes the peer's pings out of the
// byte stream and hands each one to a callback, so the link's own reader answers them.
// Beast answers every ping it reads by itself, ahead of everything the link's writer has
// queued; with the pings taken out first, a link has exactly one pong path.
//
// The filter passes the upgrade response through untouched (up to its blank line), then
// follows the frame headers. Everything but a complete ping frame passes as it came.
// Writes pass straight through.
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>

namespace marnox::util {

// The byte-level state machine, apart from any I/O.
class PingFilter {
 public:
  using Sink = std::function<void(std::string payload)>;

  void on_ping(Sink s) { sink_ = std::move(s); }
  // Called for the header of every frame that is neither a data frame nor a well-formed ping
  // (a close, a pong, anything odd): the WebSocket layer may answer it, or fail the link, and
  // then wait for the writer before it completes its read.
  void on_unusual_frame(std::function<void()> f) { unusual_ = std::move(f); }

  // Room a filtering in place needs before the bytes it is given: the most of a frame
  // header an earlier read can leave held, which goes out ahead of this read's bytes.
  static constexpr std::size_t kHeadroom = 14;

  // Filters the `n` bytes that arrived at `in` in place: what the WebSocket layer should see
  // is written from `in - kHeadroom` on at the earliest, and never past a byte not yet read,
  // so `in` needs kHeadroom writable bytes before it. Returns where the bytes to hand over
  // begin; they end at `in + n` minus what was taken out. In a flood without pings each byte
  // stays where the socket put it: the filter only reads the headers.
  std::pair<std::uint8_t*, std::uint8_t*> filter(std::uint8_t* in, std::size_t n) {
    // The held header bytes go out just ahead of the header's rest, so the payload after it
    // needs no moving.
    std::uint8_t* const begin = in - (state_ == State::Header ? head_len_ : 0);
    std::uint8_t* o = begin;
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + n;
    while (p < end) {
      switch (state_) {
        case State::Upgrade: {
          const std::uint8_t c = *p++;
          *o++ = c;
          // The upgrade response ends at its first empty line.
          tail_ = (tail_ << 8) | c;
          if (tail_ == 0x0D0A0D0Au) state_ = State::Header;
          break;
        }
        case State::Header: {
          head_[head_len_++] = *p++;
          if (head_len_ == 2) head_need_ = header_size(head_[0], head_[1]);
          if (head_len_ >= 2 && head_len_ == head_need_) o = begin_payload(o);
          break;
        }
        case State::Pass: {
          const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left_, end - p));
          if (o != p) std::memmove(o, p, k);
          o += k;
          p += k;
          left_ -= k;
          if (left_ == 0) next_frame();
          break;
        }
        case State::Ping: {
          const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left_, end - p));
          ping_.append(reinterpret_cast<const char*>(p), k);
          p += k;
          left_ -= k;
          if (left_ == 0) {
            end_ping();
            next_frame();
          }
          break;
        }
      }
    }
    return {begin, o};
  }

 private:
  enum class State { Upgrade, Header, Pass, Ping };
  static constexpr std::uint8_t kPingOpcode = 0x9;

  static std::size_t header_size(std::uint8_t b0, std::uint8_t b1) {
    const std::size_t len7 = b1 & 0x7F;
    const std::size_t ext = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
    return 2 + ext + ((b1 & 0x80) ? 4 : 0);
  }

  // Writes the header at `o` unless the frame is taken out; returns the end of what was written.
  std::uint8_t* begin_payload(std::uint8_t* o) {
    const std::uint8_t b0 = head_[0], b1 = head_[1];
    std::uint64_t len = b1 & 0x7F;
    std::size_t at = 2;
    if (len == 126) {
      len = (std::uint64_t(head_[2]) << 8) | head_[3];
      at = 4;
    } else if (len == 127) {
      len = 0;
      for (int k = 0; k < 8; ++k) len = (len << 8) | head_[2 + k];
      at = 10;
    }
    masked_ = (b1 & 0x80) != 0;
    if (masked_) std::memcpy(mask_.data(), head_.data() + at, 4);
    left_ = len;
    // Only a well-formed ping (final, no reserved bits, at most 125 bytes) is taken out;
    // anything odd is left for the WebSocket layer to refuse.
    const bool ping = (b0 & 0x0F) == kPingOpcode && (b0 & 0xF0) == 0x80 && len <= 125;
    if (ping) {
      state_ = State::Ping;
      ping_.clear();
      if (left_ == 0) {
        end_ping();
        next_frame();
      }
      return o;
    }
    const std::uint8_t opcode = b0 & 0x0F;
    if (unusual_ && (opcode > 0x2 || (b0 & 0x70) != 0)) unusual_();
    // Over header bytes already read (and held in head_), or the headroom before them.
    std::memcpy(o, head_.data(), head_len_);
    o += head_len_;
    state_ = State::Pass;
    if (left_ == 0) next_frame();
    return o;
  }

  void end_ping() {
    if (masked_)
      for (std::size_t k = 0; k < ping_.size(); ++k) ping_[k] = static_cast<char>(ping_[k] ^ mask_[k % 4]);
    if (sink_) sink_(std::move(ping_));
    ping_.clear();
  }

  void next_frame() {
    state_ = State::Header;
    head_len_ = 0;
    head_need_ = 0;
  }

  State state_ = State::Upgrade;
  std::uint32_t tail_ = 0;  // the last four bytes of the upgrade response
  std::array<std::uint8_t, 14> head_{};
  std::size_t head_len_ = 0;
  std::size_t head_need_ = 0;
  std::uint64_t left_ = 0;
  bool masked_ = false;
  std::array<std::uint8_t, 4> mask_{};
  std::string ping_;
  Sink sink_;
  std::function<void()> unusual_;
};

// The filter as a stream layer over NextLayer. Operations run on the next layer's
// executor, like every operation of the WebSocket stream above it.
template <class NextLayer>
class PingTap {
 public:
  using next_layer_type = NextLayer;
  using executor_type = typename NextLayer::executor_type;

  template <class... Args>
  explicit PingTap(Args&&... args) : next_(std::forward<Args>(args)...) {}
  // A read waiting in hop_ goes with the tap (as a socket's pending reads go with it) and
  // is never run after it.
  ~PingTap() {
    if (hop_) hop_->next.reset();
  }
  PingTap(PingTap&&) = default;

  executor_type get_executor() { return next_.get_executor(); }
  NextLayer& next_layer() { return next_; }
  const NextLayer& next_layer() const { return next_; }

  // Called on the stream's executor, inside a read; must not block or start I/O.
  void on_ping(PingFilter::Sink s) { filter_.on_ping(std::move(s)); }

  // `f` runs (on the stream's executor, must not block or start I/O) whenever a read is
  // about to wait for the peer: the socket has nothing, or a frame came that the WebSocket
  // layer may answer before its read completes. A reader that hands its messages on in
  // batches hands on what it holds then, and waits for nothing else.
  void on_read_wait(std::function<void()> f) {
    filter_.on_unusual_frame(f);
    if constexpr (requires(NextLayer& n) { n.on_read_wait(f); })
      next_.on_read_wait(std::move(f));  // the layer below knows when it waits
    else
      read_wait_ = std::move(f);
  }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    namespace asio = boost::asio;
    enum Step { Start, Read, Deliver };
    return asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
        [this, buffers, step = Start](auto& self, boost::system::error_code ec = {}, std::size_t n = 0) mutable {
          switch (step) {
            case Start:
              if (ready_at_ < ready_end_ || pending_ || asio::buffer_size(buffers) == 0) {
                // Never completes inside the initiating call: it runs once the completion
                // this call came from has returned, or else from the executor's queue.
                step = Deliver;
                if (defer(self)) return;
                return asio::post(next_.get_executor(), std::move(self));
              }
              step = Read;
              if (read_now()) {
                step = Deliver;
                if (defer(self)) return;
                return asio::post(next_.get_executor(), std::move(self));
              }
              return next_.async_read_some(read_room(), std::move(self));
            case Read:
              take(n);
              if (ec) pending_ = ec;
              // Only pings came: read on.
              if (ready_at_ == ready_end_ && !pending_ && !read_now())
                return next_.async_read_some(read_room(), std::move(self));
              [[fallthrough]];
            case Deliver:
              break;
          }
          if (ready_at_ < ready_end_ || asio::buffer_size(buffers) == 0) {
            const std::size_t k =
                asio::buffer_copy(buffers, asio::buffer(raw_.data() + ready_at_, ready_end_ - ready_at_));
            // Taken from the front by moving a mark: a read hands over a piece of a frame at
            // a time, and moving the rest down each time copied a flood several times over.
            ready_at_ += k;
            hop_->run_bytes += k;
            if (ready_at_ == ready_end_) ready_at_ = ready_end_ = 0;
            return finish(self, {}, k);
          }
          // What ended the stream is reported once the bytes before it were handed over.
          finish(self, std::exchange(pending_, {}), 0);
        },
        token, next_);
  }

  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  // A read that can complete at once, started from inside the completion of an earlier one
  // (Beast reads a frame in two or three pieces, each from the completion of the last),
  // waits here for that completion to return. It then runs from the loop in finish(): after
  // its initiating call has returned, on the same thread, without a trip through the
  // executor's queue, which polls the socket each time round (a flood of 4 KiB frames is a
  // hundred thousand such pieces a second). Shared, because the completion may destroy the
  // stream, and with it the tap.
  struct Deferred {
    virtual ~Deferred() = default;
    virtual void run() = 0;
  };
  template <class Op>
  struct DeferredOp final : Deferred {
    explicit DeferredOp(Op&& o) : op(std::move(o)) {}
    void run() override { std::move(op)(); }
    Op op;
  };
  struct Hop {
    bool completing = false;  // a completion of this tap's is running on this thread
    std::size_t run_bytes = 0;  // handed over by the run of completions under way
    std::unique_ptr<Deferred> next;
  };

  // The read's own steps, on the stream's executor. Only when the read's handler runs on
  // that very executor can it run from finish()'s loop, and only until the run has handed
  // over kTurnBytes; else it is posted as before, behind the executor's other work.
  template <class Self>
  bool defer(Self& self) {
    if (!hop_->completing || hop_->run_bytes >= kTurnBytes) return false;
    auto ex = boost::asio::get_associated_executor(self, next_.get_executor());
    if constexpr (std::is_same_v<decltype(ex), executor_type>) {
      if (ex != next_.get_executor() || hop_->next) return false;
      hop_->next = std::make_unique<DeferredOp<Self>>(std::move(self));
      return true;
    } else {
      return false;
    }
  }

  // Completes a read (never from its initiating call) and then runs the reads its handler
  // started that could complete at once, one after the other: they stop at the first that
  // has to wait for the socket, or once they handed over kTurnBytes, so the executor's
  // other work (the link's writer) gets its turn at least that often.
  template <class Self>
  void finish(Self& self, boost::system::error_code ec, std::size_t n) {
    if (hop_->completing) return self.complete(ec, n);  // the loop below runs what follows
    const std::shared_ptr<Hop> hop = hop_;
    struct Done {
      Hop& h;
      ~Done() { h.completing = false; }
    } done{*hop};
    hop->completing = true;
    hop->run_bytes = n;
    self.complete(ec, n);
    while (hop->next) {
      const std::unique_ptr<Deferred> next = std::move(hop->next);
      next->run();
    }
  }

  // Where the socket's next read goes: only ever read with nothing ready.
  boost::asio::mutable_buffer read_room() {
    return boost::asio::buffer(raw_.data() + PingFilter::kHeadroom, raw_.size() - PingFilter::kHeadroom);
  }
  // The `n` bytes just read into read_room(), filtered where they are.
  void take(std::size_t n) {
    const auto [b, e] = filter_.filter(raw_.data() + PingFilter::kHeadroom, n);
    ready_at_ = static_cast<std::size_t>(b - raw_.data());
    ready_end_ = static_cast<std::size_t>(e - raw_.data());
  }

  // Reads what the socket holds without waiting for more, when the next layer is the socket
  // itself: true once that gave the reader something (bytes or the end of the stream).
  // Else the read goes to the socket's asynchronous read, which waits, and what is held
  // goes on first (read_wait_). One system call a read in a flood, where asking the socket
  // how much it holds and then reading it took two.
  bool read_now() {
    if constexpr (requires(NextLayer & n, boost::system::error_code & ec) {
                    n.available(ec);
                    { n.native_handle() } -> std::convertible_to<int>;
                  }) {
      for (;;) {
        const auto room = read_room();
        const auto got = ::recv(next_.native_handle(), room.data(), room.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0) {
          pending_ = boost::system::error_code(errno, boost::system::system_category());
        } else if (got == 0) {
          pending_ = boost::asio::error::eof;
        } else {
          take(static_cast<std::size_t>(got));
        }
        if (ready_at_ < ready_end_ || pending_) return true;
        // Only pings came: read on.
      }
      if (read_wait_) read_wait_();
    }
    return false;
  }

  // A run of reads hands over at most this much before the executor's other work goes.
  static constexpr std::size_t kTurnBytes = 16 * 1024;

  NextLayer next_;
  PingFilter filter_;
  std::function<void()> read_wait_;  // when the next layer is the socket itself
  // Four turns' worth: a flood takes a system call every 64 KiB. The socket's bytes are
  // filtered where they were read, after the filter's headroom; those in [ready_at_,
  // ready_end_) are not yet handed to the reader. A read of the socket starts only once all
  // of them were: copying a flood out of here into a string of its own first was a pass over
  // every byte on the link's thread.
  std::array<std::uint8_t, PingFilter::kHeadroom + 64 * 1024> raw_{};
  std::size_t ready_at_ = 0, ready_end_ = 0;
  boost::system::error_code pending_;  // the read error behind the ready bytes
  std::shared_ptr<Hop> hop_ = std::make_shared<Hop>();
};

// The WebSocket stream closes a tap by closing what is under it.
template <class NextLayer>
void teardown(boost::beast::role_type role, PingTap<NextLayer>& s, boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

template <class NextLayer, class TeardownHandler>
void async_teardown(boost::beast::role_type role, PingTap<NextLayer>& s, TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, s.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace marnox::util
