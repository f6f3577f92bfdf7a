#include "marnox/tunnel/frame.hpp"
#include "marnox/tunnel/pump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback.hpp"

namespace marnox::tunnel {
namespace {

using namespace testing;

// What one read_frame is expected to give.
struct Want {
  enum { Frame_, End, Error } what;
  Frame frame{};
  IoErrorKind kind{};
  std::string message{};
};
Want frame(Frame f) { return {Want::Frame_, std::move(f)}; }
Want end() { return {Want::End}; }
Want error(IoErrorKind k, std::string m) { return {Want::Error, {}, k, std::move(m)}; }

struct ReadCase {
  const char* name;
  std::string bytes;  // what the peer sends before finishing its half
  std::uint32_t max;
  std::vector<Want> reads;
};

void expect(const Want& w, const ReadResult& got) {
  switch (w.what) {
    case Want::Frame_:
      ASSERT_TRUE(std::holds_alternative<Frame>(got)) << (std::holds_alternative<IoError>(got)
                                                              ? std::get<IoError>(got).message
                                                              : "end of stream");
      EXPECT_EQ(std::get<Frame>(got).kind, w.frame.kind);
      EXPECT_EQ(std::get<Frame>(got).payload, w.frame.payload);
      break;
    case Want::End:
      EXPECT_TRUE(std::holds_alternative<EndOfStream>(got));
      break;
    case Want::Error:
      ASSERT_TRUE(std::holds_alternative<IoError>(got));
      EXPECT_EQ(std::get<IoError>(got).kind, w.kind);
      EXPECT_EQ(std::get<IoError>(got).message, w.message);
      break;
  }
}

TEST(FrameReader, ReadsFramesAndReportsEveryFault) {
  const std::string big(200000, 'b');  // spans several stream reads
  std::string many;
  for (int i = 0; i < 100; ++i) many += wire(1, std::string(i, 'x'));
  std::vector<Want> many_reads;
  for (int i = 0; i < 100; ++i) many_reads.push_back(frame(Frame::binary(std::string(i, 'x'))));
  many_reads.push_back(end());

  const std::vector<ReadCase> cases = {
      {"empty stream is a clean end", "", kMaxFramePayload, {end()}},
      {"text \"hi\" then finish", std::string("\x00\x02\x00\x00\x00hi", 7), kMaxFramePayload,
       {frame(Frame::text("hi")), end()}},
      {"end inside the length", std::string("\x01\x05\x00", 3), kMaxFramePayload,
       {error(IoErrorKind::UnexpectedEof, "early eof")}},
      {"end right after the tag", std::string("\x01", 1), kMaxFramePayload,
       {error(IoErrorKind::UnexpectedEof, "early eof")}},
      {"end inside the payload", header_only(1, 10) + "abc", kMaxFramePayload,
       {error(IoErrorKind::UnexpectedEof, "tunnel frame truncated mid-payload")}},
      {"payload of exactly the maximum", wire(1, std::string(16, 'm')), 16,
       {frame(Frame::binary(std::string(16, 'm'))), end()}},
      {"maximum plus one fails before any payload is read", header_only(1, 17), 16,
       {error(IoErrorKind::InvalidData, "tunnel frame of 17 bytes exceeds the 16 byte limit")}},
      {"first-frame gate numbers", header_only(1, 262145), 262144,
       {error(IoErrorKind::InvalidData,
              "tunnel frame of 262145 bytes exceeds the 262144 byte limit")}},
      {"largest announced length", header_only(0, 0xFFFFFFFF), kMaxFramePayload,
       {error(IoErrorKind::InvalidData,
              "tunnel frame of 4294967295 bytes exceeds the 268435456 byte limit")}},
      {"unknown tag consumes its payload", wire(5, "abc") + wire(1, "next"), kMaxFramePayload,
       {error(IoErrorKind::InvalidData, "unknown tunnel frame tag 5"),
        frame(Frame::binary("next")), end()}},
      {"tag 255", wire(255, ""), kMaxFramePayload,
       {error(IoErrorKind::InvalidData, "unknown tunnel frame tag 255")}},
      {"close payload is dropped", wire(4, "bye now"), kMaxFramePayload,
       {frame(Frame::close()), end()}},
      {"text that is not UTF-8", wire(0, "\xFF"), kMaxFramePayload,
       {error(IoErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 0")}},
      {"text cut inside a character", wire(0, "ok\xE2\x82"), kMaxFramePayload,
       {error(IoErrorKind::InvalidData, "incomplete utf-8 byte sequence from index 2")}},
      {"text with an encoded surrogate", wire(0, "\xED\xA0\x80"), kMaxFramePayload,
       {error(IoErrorKind::InvalidData, "invalid utf-8 sequence of 1 bytes from index 0")}},
      {"multi-byte text", wire(0, "h\u00E9\u20AC\U0001F511"), kMaxFramePayload,
       {frame(Frame::text("h\u00E9\u20AC\U0001F511")), end()}},
      {"binary keeps the same byte", wire(1, "\xFF"), kMaxFramePayload,
       {frame(Frame::binary("\xFF")), end()}},
      {"zero-length text", wire(0, ""), kMaxFramePayload, {frame(Frame::text("")), end()}},
      {"ping and pong payloads", wire(2, "\x01\x02") + wire(3, "\x03"), kMaxFramePayload,
       {frame(Frame::ping("\x01\x02")), frame(Frame::pong("\x03")), end()}},
      {"large payload over several reads", wire(1, big), kMaxFramePayload,
       {frame(Frame::binary(big)), end()}},
      {"a run of small frames", many, kMaxFramePayload, many_reads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run([&]() -> awaitable<void> {
      auto [a, b] = co_await socket_pair();
      co_await write_all(a, c.bytes);
      a.shutdown(tcp::socket::shutdown_send);
      FrameReader<tcp::socket&> reader(b, c.max);
      for (const auto& w : c.reads) expect(w, co_await reader.read_frame());
    });
  }
}

TEST(FrameReader, OversizeFailsWithoutWaitingForThePayload) {
  // The peer keeps its half open and never sends the payload: the read must not wait.
  run([]() -> awaitable<void> {
    auto [a, b] = co_await socket_pair();
    co_await write_all(a, header_only(1, 262145));
    FrameReader<tcp::socket&> reader(b, kFirstFrameMax);
    expect(error(IoErrorKind::InvalidData,
                 "tunnel frame of 262145 bytes exceeds the 262144 byte limit"),
           co_await reader.read_frame());
  });
}

TEST(FrameWriter, WireBytes) {
  struct Row {
    const char* name;
    Frame frame;
    std::string bytes;
  } rows[] = {
      {"text hi", Frame::text("hi"), std::string("\x00\x02\x00\x00\x00hi", 7)},
      {"empty binary", Frame::binary(""), std::string("\x01\x00\x00\x00\x00", 5)},
      {"ping", Frame::ping("\x01\x02"), std::string("\x02\x02\x00\x00\x00\x01\x02", 7)},
      {"pong", Frame::pong("z"), std::string("\x03\x01\x00\x00\x00z", 6)},
      {"close ignores any payload", Frame{FrameKind::Close, "reason"},
       std::string("\x04\x00\x00\x00\x00", 5)},
      {"length is little-endian", Frame::binary(std::string(0x0102, 'q')),
       std::string("\x01\x02\x01\x00\x00", 5) + std::string(0x0102, 'q')},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    run([&]() -> awaitable<void> {
      auto [a, b] = co_await socket_pair();
      FrameWriter<tcp::socket&> writer(a);
      auto ok = co_await writer.write_frame(r.frame);
      EXPECT_TRUE(ok);
      a.shutdown(tcp::socket::shutdown_send);
      EXPECT_EQ(co_await read_to_end(b), r.bytes);
    });
  }
}

TEST(FrameWriter, RefusesOversizePayloadWritingNothing) {
  run([]() -> awaitable<void> {
    auto [a, b] = co_await socket_pair();
    FrameWriter<tcp::socket&> writer(a);
    const Frame huge = Frame::binary(std::string(kMaxFramePayload + 1, 'x'));
    auto r = co_await writer.write_frame(huge);
    CO_ASSERT(!r);
    EXPECT_EQ(r.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message, "tunnel frame of 268435457 bytes exceeds limit");
    // A close frame is never limited.
    const Frame close{FrameKind::Close, std::string(10, 'c')};
    EXPECT_TRUE(co_await writer.write_frame(close));
    a.shutdown(tcp::socket::shutdown_send);
    EXPECT_EQ(co_await read_to_end(b), std::string("\x04\x00\x00\x00\x00", 5));
  }, std::chrono::seconds(120));
}

TEST(FrameWriter, ReportsStreamErrors) {
  run([]() -> awaitable<void> {
    auto [a, b] = co_await socket_pair();
    a.shutdown(tcp::socket::shutdown_send);
    FrameWriter<tcp::socket&> writer(a);
    const Frame late = Frame::text("late");
    auto r = co_await writer.write_frame(late);
    CO_ASSERT(!r);
    EXPECT_EQ(r.error().kind, IoErrorKind::Stream);
    EXPECT_EQ(r.error().code, asio::error::broken_pipe);
  });
}

}  // namespace
}  // namespace marnox::tunnel
