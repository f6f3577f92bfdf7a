// Feeds arbitrary bytes to the tunnel's frame reader as a stream that ends after them,
// handed over in pieces whose sizes the input's first byte picks. The frames read, written
// again, must give back exactly the bytes they were read from; the reader never asks for
// bytes after the end; a length announced above the limit or past the end allocates no
// more than the bytes that arrived.
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "marnox/tunnel/frame.hpp"
#include "support/fuzz_support.hpp"

namespace asio = boost::asio;
using marnox::fuzz::require;
using namespace marnox::tunnel;

namespace {

// A read half that hands out the input in pieces of a set size, then the end of the
// stream; it fails the run if asked for more after that.
class PieceStream {
 public:
  using executor_type = asio::io_context::executor_type;
  PieceStream(asio::io_context& io, const std::uint8_t* data, std::size_t size, std::size_t piece)
      : io_(io), data_(data), size_(size), piece_(piece) {}
  executor_type get_executor() { return io_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          boost::system::error_code ec;
          std::size_t n = 0;
          if (pos_ == size_) {
            require(!ended_, "the reader asked for bytes after the end of the stream");
            ended_ = true;
            ec = asio::error::eof;
          } else {
            const std::size_t want = std::min({asio::buffer_size(b), piece_, size_ - pos_});
            n = asio::buffer_copy(b, asio::buffer(data_ + pos_, want));
            pos_ += n;
          }
          asio::post(io_, [h = std::move(handler), ec, n]() mutable { h(ec, n); });
        },
        token, buffers);
  }

  std::size_t consumed() const { return pos_; }

 private:
  asio::io_context& io_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

std::string wire_of(const Frame& f) {
  std::array<unsigned char, kFrameHeaderSize> h;
  detail::encode_header(f, h);
  std::string out(reinterpret_cast<const char*>(h.data()), h.size());
  if (f.kind != FrameKind::Close) out += f.payload;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: the piece size (1 to 64, or whole reads) and the limit (four choices).
  static constexpr std::size_t kPieces[4] = {1, 7, 64, 1 << 20};
  static constexpr std::uint32_t kLimits[4] = {kMaxFramePayload, 0, 16, 262144};
  const std::size_t piece = kPieces[data[0] & 3];
  const std::uint32_t limit = kLimits[(data[0] >> 2) & 3];
  const std::uint8_t* body = data + 1;
  const std::size_t len = size - 1;

  asio::io_context io;
  PieceStream stream(io, body, len, piece);
  FrameReader<PieceStream&> reader(stream, limit);
  std::vector<Frame> frames;
  bool ended = false, failed = false;
  {
    marnox::fuzz::AllocationWatch watch(size);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          for (;;) {
            ReadResult r = co_await reader.read_frame();
            if (auto* f = std::get_if<Frame>(&r)) {
              frames.push_back(std::move(*f));
              continue;
            }
            ended = std::holds_alternative<EndOfStream>(r);
            failed = !ended;
            co_return;
          }
        },
        asio::detached);
    io.run();
  }
  require(ended || failed, "the reader stopped without an end or an error");
  // Each frame read is the next one of the input; written again it gives back its bytes
  // (a Close frame drops whatever payload it came with, and goes out empty).
  const std::string input(reinterpret_cast<const char*>(body), len);
  std::size_t at = 0;
  for (const Frame& f : frames) {
    require(at + kFrameHeaderSize <= len, "a frame was read past the end of the stream");
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(input[at + 1 + i])) << (8 * i);
    require(n <= limit, "a frame above the limit was read");
    require(at + kFrameHeaderSize + n <= len, "a frame's payload was read past the end of the stream");
    const std::string written = wire_of(f);
    if (f.kind == FrameKind::Close)
      require(static_cast<unsigned char>(input[at]) == 4 && written == std::string("\x04\0\0\0\0", 5),
              "a Close frame reads or writes wrongly");
    else
      require(input.compare(at, kFrameHeaderSize + n, written) == 0,
              "a frame read, written again, differs from the bytes it came from");
    at += kFrameHeaderSize + n;
  }
  require(at <= stream.consumed(), "more frame bytes than the stream gave");
  if (ended) require(at == len, "a clean end before all bytes were read as frames");
  return 0;
}
