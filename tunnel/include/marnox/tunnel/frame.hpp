#pragma once
// One tunnel message per self-delimiting frame: a tag byte, a little-endian u32 payload
// length and the payload. No handshake, version, checksum or compression; frames follow
// each other back to back until the sender finishes its half of the stream.
//
// Each FrameReader and FrameWriter belongs to exactly one task, so frames never
// interleave and neither needs a lock; the two halves of one stream work in parallel.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <variant>

#include "marnox/protocol/expected.hpp"
#include "marnox/tunnel/io_error.hpp"
#include "marnox/util/await.hpp"

namespace marnox::tunnel {

enum class FrameKind : std::uint8_t { Text = 0, Binary = 1, Ping = 2, Pong = 3, Close = 4 };

// The largest payload either side accepts (2^28); a frame of exactly this length is valid.
inline constexpr std::uint32_t kMaxFramePayload = 268435456;
inline constexpr std::size_t kFrameHeaderSize = 5;

// One message. `payload` holds the UTF-8 text of a Text frame, the bytes of Binary, Ping
// and Pong, and is ignored for Close (which always goes out empty).
struct Frame {
  FrameKind kind = FrameKind::Binary;
  std::string payload;

  static Frame text(std::string s) { return {FrameKind::Text, std::move(s)}; }
  static Frame binary(std::string b) { return {FrameKind::Binary, std::move(b)}; }
  static Frame ping(std::string b) { return {FrameKind::Ping, std::move(b)}; }
  static Frame pong(std::string b) { return {FrameKind::Pong, std::move(b)}; }
  static Frame close() { return {FrameKind::Close, {}}; }
  bool operator==(const Frame&) const = default;
};

// The peer finished its half of the stream exactly at a frame boundary.
struct EndOfStream {
  bool operator==(const EndOfStream&) const = default;
};

using ReadResult = std::variant<Frame, EndOfStream, IoError>;

namespace detail {
// Fills the five header bytes; Close is always announced empty.
void encode_header(const Frame& f, std::array<unsigned char, kFrameHeaderSize>& out);
IoError oversize_write(std::size_t len);
IoError write_zero();
IoError early_eof();
IoError oversize_read(std::uint32_t len, std::uint32_t max);
IoError truncated_payload();
IoError unknown_tag(unsigned tag);
// Checks a text payload; the error carries the decoder's own description.
std::optional<IoError> check_utf8(const std::string& s);
// The transport's end of file, plain or a TLS session cut off without its close.
bool is_end_of_stream(const boost::system::error_code& ec);
}  // namespace detail

// Writes frames to the sending half of a byte stream (any Asio AsyncWriteStream; a
// reference type works when the stream is shared with a reader).
template <class AsyncWriteStream>
class FrameWriter {
 public:
  explicit FrameWriter(AsyncWriteStream stream) : stream_(std::forward<AsyncWriteStream>(stream)) {}

  // Completes once every byte of the frame has been handed to the stream. Neither
  // flushes nor finishes the stream: finishing is the owner's decision. The header and
  // the payload go out as one gather write straight from the frame's own bytes.
  boost::asio::awaitable<Status<IoError>> write_frame(const Frame& frame) {
    namespace asio = boost::asio;
    const bool empty = frame.kind == FrameKind::Close || frame.payload.empty();
    if (frame.kind != FrameKind::Close && frame.payload.size() > kMaxFramePayload)
      co_return unexpected(detail::oversize_write(frame.payload.size()));
    std::array<unsigned char, kFrameHeaderSize> header;
    detail::encode_header(frame, header);
    const std::array<asio::const_buffer, 2> bufs{
        asio::buffer(header), empty ? asio::const_buffer() : asio::buffer(frame.payload)};
    const std::size_t total = asio::buffer_size(bufs);
    auto [ec, n] = co_await asio::async_write(stream_, bufs, util::use_tuple);
    if (ec) co_return unexpected(IoError::from_stream(ec));
    if (n != total) co_return unexpected(detail::write_zero());
    co_return Unit{};
  }

  AsyncWriteStream& stream() { return stream_; }

 private:
  AsyncWriteStream stream_;
};

// Reads frames from the receiving half of a byte stream, refusing announced lengths
// above `max` (which the owner may change between two reads).
//
// Reads go through a small read-ahead buffer so that a run of small frames costs one
// stream read rather than three per frame; memory for a payload still grows only as its
// bytes arrive, so an announced length alone cannot force a large allocation.
template <class AsyncReadStream>
class FrameReader {
 public:
  FrameReader(AsyncReadStream stream, std::uint32_t max)
      : stream_(std::forward<AsyncReadStream>(stream)), max_(max) {}

  void set_max(std::uint32_t max) { max_ = max; }
  std::uint32_t max() const { return max_; }
  AsyncReadStream& stream() { return stream_; }

  boost::asio::awaitable<ReadResult> read_frame() {
    // Tag: an end of the stream before it is the clean end.
    if (auto ec = co_await fill(1)) {
      if (detail::is_end_of_stream(ec)) co_return EndOfStream{};
      co_return IoError::from_stream(ec);
    }
    if (auto ec = co_await fill(kFrameHeaderSize)) {
      if (detail::is_end_of_stream(ec)) co_return detail::early_eof();
      co_return IoError::from_stream(ec);
    }
    const unsigned char* h = buf_.get() + begin_;
    const unsigned tag = h[0];
    const std::uint32_t len = std::uint32_t(h[1]) | std::uint32_t(h[2]) << 8 |
                              std::uint32_t(h[3]) << 16 | std::uint32_t(h[4]) << 24;
    begin_ += kFrameHeaderSize;
    if (len > max_) co_return detail::oversize_read(len, max_);

    std::string payload;
    if (len > 0) {
      payload.reserve(std::min<std::size_t>(len, kChunk));
      while (payload.size() < len) {
        const std::size_t want = len - payload.size();
        if (begin_ < end_) {
          const std::size_t take = std::min(want, end_ - begin_);
          payload.append(reinterpret_cast<const char*>(buf_.get() + begin_), take);
          begin_ += take;
          continue;
        }
        boost::system::error_code ec;
        if (want >= kChunk) {
          // Large remainders skip the read-ahead buffer and land in the payload itself.
          const std::size_t old = payload.size();
          payload.resize(old + std::min(want, kChunk));
          std::size_t n;
          std::tie(ec, n) = co_await stream_.async_read_some(
              boost::asio::buffer(payload.data() + old, payload.size() - old),
              util::use_tuple);
          payload.resize(old + n);
        } else {
          ec = co_await fill(std::min(want, kChunk));
          if (ec && begin_ < end_) {
            // Take what arrived first; the error is reported once the bytes are used up.
            deferred_ = ec;
            ec = {};
          }
        }
        if (ec) {
          if (detail::is_end_of_stream(ec)) co_return detail::truncated_payload();
          co_return IoError::from_stream(ec);
        }
      }
    }
    switch (tag) {
      case 0:
        if (auto bad = detail::check_utf8(payload)) co_return *bad;
        co_return Frame{FrameKind::Text, std::move(payload)};
      case 1:
        co_return Frame{FrameKind::Binary, std::move(payload)};
      case 2:
        co_return Frame{FrameKind::Ping, std::move(payload)};
      case 3:
        co_return Frame{FrameKind::Pong, std::move(payload)};
      case 4:
        co_return Frame::close();
      default:
        co_return detail::unknown_tag(tag);
    }
  }

 private:
  static constexpr std::size_t kChunk = 65536;

  // Makes at least `n` (<= kChunk) buffered bytes available, reading at most what fits.
  boost::asio::awaitable<boost::system::error_code> fill(std::size_t n) {
    if (end_ - begin_ >= n) co_return boost::system::error_code{};
    if (deferred_) co_return std::exchange(deferred_, {});
    if (!buf_) buf_ = std::make_unique<unsigned char[]>(kChunk);
    if (begin_ > 0) {
      std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    while (end_ < n) {
      auto [ec, got] = co_await stream_.async_read_some(
          boost::asio::buffer(buf_.get() + end_, kChunk - end_),
          util::use_tuple);
      end_ += got;
      if (ec) co_return ec;
      if (got == 0) co_return boost::asio::error::eof;
    }
    co_return boost::system::error_code{};
  }

  AsyncReadStream stream_;
  std::uint32_t max_;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  boost::system::error_code deferred_;
};

}  // namespace marnox::tunnel
