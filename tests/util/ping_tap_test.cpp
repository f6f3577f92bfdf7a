// The read filter that takes a node's pings out from under the WebSocket layer: whatever
// way the bytes are split into reads, every ping comes out whole, and every other byte
// passes in order.
#include "marnox/util/ping_tap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using marnox::util::PingFilter;

namespace {

const std::string kUpgrade =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: x\r\n\r\n";

std::string frame(std::uint8_t first, const std::string& payload, bool masked = false) {
  std::string f(1, static_cast<char>(first));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(mask_bit | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    f.push_back(static_cast<char>(mask_bit | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    f.push_back(static_cast<char>(mask_bit | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((std::uint64_t(payload.size()) >> (8 * i)) & 0xFF));
  }
  if (!masked) return f + payload;
  const char key[4] = {'\x11', '\x22', '\x33', '\x44'};
  f.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

struct Run {
  std::string passed;
  std::vector<std::string> pings;
};

// The filter works in place with kHeadroom bytes of room before what it is given, as the
// link's read buffer leaves it: each chunk is copied into such room and what passes is
// appended to `out`.
void feed(PingFilter& f, const std::uint8_t* p, std::size_t n, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + PingFilter::kHeadroom + n);
  auto* room = reinterpret_cast<std::uint8_t*>(out.data()) + at;
  std::memcpy(room + PingFilter::kHeadroom, p, n);
  auto [b, e] = f.filter(room + PingFilter::kHeadroom, n);
  std::memmove(room, b, static_cast<std::size_t>(e - b));
  out.resize(at + static_cast<std::size_t>(e - b));
}

// The handler of every test's reads, which binds no executor.
using ReadDone = std::function<void(boost::system::error_code, std::size_t)>;

Run feed_in_chunks(const std::string& wire, std::size_t chunk) {
  PingFilter f;
  Run r;
  f.on_ping([&](std::string p) { r.pings.push_back(std::move(p)); });
  for (std::size_t i = 0; i < wire.size(); i += chunk) {
    const std::size_t n = std::min(chunk, wire.size() - i);
    feed(f, reinterpret_cast<const std::uint8_t*>(wire.data() + i), n, r.passed);
  }
  return r;
}

}  // namespace

TEST(PingFilter, PingsComeOutWholeAndEverythingElsePasses) {
  const std::string ping16("\x00\x01\x02\xff node-ping \x7f\x80", 16);
  const std::string text = frame(0x81, R"({"type":"cluster_status"})");
  const std::string mid = frame(0x82, std::string(300, 'b'));            // 16-bit length
  const std::string big = frame(0x82, std::string(70000, 'c'));          // 64-bit length
  const std::string first_part = frame(0x01, "part one ");               // a fragmented text
  const std::string last_part = frame(0x80, "part two");
  const std::string pong = frame(0x8A, "pong bytes");
  const std::string close = frame(0x88, std::string("\x03\xe8", 2));
  struct Case {
    const char* name;
    std::string wire;
    std::string passed;
    std::vector<std::string> pings;
  };
  const Case cases[] = {
      {"upgrade only", kUpgrade, kUpgrade, {}},
      {"ping right after the upgrade", kUpgrade + frame(0x89, ping16) + text, kUpgrade + text, {ping16}},
      {"empty ping", kUpgrade + frame(0x89, "") + text, kUpgrade + text, {""}},
      {"masked ping is unmasked", kUpgrade + frame(0x89, ping16, true), kUpgrade, {ping16}},
      {"ping between the parts of a message", kUpgrade + first_part + frame(0x89, "a") + last_part,
       kUpgrade + first_part + last_part, {"a"}},
      {"long frames around pings", kUpgrade + mid + frame(0x89, "x") + big + frame(0x89, "y") + pong + close,
       kUpgrade + mid + big + pong + close, {"x", "y"}},
      // Not a well-formed ping: left for the WebSocket layer to refuse.
      {"ping with a reserved bit", kUpgrade + frame(0xC9, "r") + text, kUpgrade + frame(0xC9, "r") + text, {}},
      {"unfinished ping", kUpgrade + frame(0x09, "f") + text, kUpgrade + frame(0x09, "f") + text, {}},
      {"ping over 125 bytes", kUpgrade + frame(0x89, std::string(126, 'p')),
       kUpgrade + frame(0x89, std::string(126, 'p')), {}},
      // After the upgrade response, blank lines in a payload are only payload.
      {"frame bytes look like a header end", kUpgrade + frame(0x81, "\r\n\r\n") + frame(0x89, "z"),
       kUpgrade + frame(0x81, "\r\n\r\n"), {"z"}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                              c.wire.size()}) {
      auto r = feed_in_chunks(c.wire, chunk);
      EXPECT_TRUE(r.passed == c.passed) << c.name << ", reads of " << chunk;
      EXPECT_EQ(r.pings, c.pings) << c.name << ", reads of " << chunk;
    }
  }
}

// A read that can complete at once, started from the completion of the one before it (as
// Beast reads a frame, a piece at a time), completes only after its initiating call has
// returned, on its handler's own executor, and the stream comes through whole and in order.
TEST(PingTap, ReadsStartedFromACompletionCompleteAfterTheirCallReturned) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
  std::string wire = kUpgrade, passed = kUpgrade;
  std::vector<std::string> pings;
  for (int i = 0; i < 60; ++i) {
    const std::string f = frame(0x82, std::string(900 + 37 * i, static_cast<char>('a' + i % 26)));
    wire += f;
    passed += f;
    if (i % 7 == 3) {
      pings.push_back("p" + std::to_string(i));
      wire += frame(0x89, pings.back());
    }
  }
  for (const bool on_strand : {false, true}) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    marnox::util::PingTap<Socket> tap(io.get_executor());
    tap.next_layer().connect(acceptor.local_endpoint());
    tcp::socket node = acceptor.accept();
    asio::write(node, asio::buffer(wire));
    node.shutdown(tcp::socket::shutdown_send);

    std::vector<std::string> got_pings;
    tap.on_ping([&](std::string p) { got_pings.push_back(std::move(p)); });
    auto strand = asio::make_strand(io);
    std::array<char, 333> buf{};  // far less than a socket read: most reads complete at once
    std::string got;
    boost::system::error_code end;
    bool initiating = false;
    int inside_call = 0, off_strand = 0;
    std::function<void()> read_next = [&] {
      ReadDone done = [&](boost::system::error_code ec, std::size_t n) {
        if (initiating) ++inside_call;
        if (on_strand && !strand.running_in_this_thread()) ++off_strand;
        got.append(buf.data(), n);
        if (ec) {
          end = ec;
          return;
        }
        read_next();
      };
      initiating = true;
      if (on_strand)
        tap.async_read_some(asio::buffer(buf), asio::bind_executor(strand, done));
      else
        tap.async_read_some(asio::buffer(buf), done);
      initiating = false;
    };
    read_next();
    io.run();
    const char* how = on_strand ? "handler on a strand" : "plain handler";
    EXPECT_EQ(inside_call, 0) << how;
    EXPECT_EQ(off_strand, 0) << how;
    EXPECT_EQ(end, asio::error::eof) << how;
    EXPECT_TRUE(got == passed) << how << ": " << got.size() << " bytes of " << passed.size();
    EXPECT_EQ(got_pings, pings) << how;
  }
}

// A flood that the socket always holds more of: reads started from each other's
// completions (as Beast's are) still let the executor's other work (the link's writer) in
// between, at least every 16 KiB handed over, while the bytes come through whole.
TEST(PingTap, AFloodOfReadsLetsOtherWorkInAtLeastEvery16KiB) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
  std::string wire = kUpgrade;
  for (int i = 0; i < 512; ++i) wire += frame(0x82, std::string(4000, static_cast<char>('a' + i % 26)));
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  marnox::util::PingTap<Socket> tap(io.get_executor());
  tap.next_layer().connect(acceptor.local_endpoint());
  tcp::socket node = acceptor.accept();
  // The node writes ahead on a thread of its own, as fast as the socket takes it.
  std::thread writer([&] {
    asio::write(node, asio::buffer(wire));
    node.shutdown(tcp::socket::shutdown_send);
  });

  std::array<char, 4096> buf{};
  std::string got;
  bool ended = false;
  std::size_t since_turn = 0, longest = 0;
  int turns = 0;
  std::function<void()> read_next = [&] {
    tap.async_read_some(asio::buffer(buf), ReadDone([&](boost::system::error_code ec, std::size_t n) {
      got.append(buf.data(), n);
      since_turn += n;
      longest = std::max(longest, since_turn);
      if (ec) {
        ended = true;
        return;
      }
      read_next();
    }));
  };
  // The other work: a task that asks for its turn again each time it had one.
  std::function<void()> other = [&] {
    ++turns;
    since_turn = 0;
    if (!ended) asio::post(io, other);
  };
  // Once the socket holds more than a turn's worth, so reads could go on without it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tap.next_layer().available() < 48 * 1024 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  read_next();
  asio::post(io, other);
  io.run();
  writer.join();
  EXPECT_TRUE(got == wire) << got.size() << " bytes of " << wire.size();
  EXPECT_LE(longest, 16u * 1024 + buf.size()) << "after " << turns << " turns";
}

// The node's bytes come in pieces that end inside frame headers (of every length) and
// inside a ping, each piece a socket read of its own: the part of a header a read leaves
// held goes out ahead of the next read's bytes, and every other byte comes through where
// it was read, whole and in order.
TEST(PingTap, HeadersSplitAcrossSocketReadsComeThroughWhole) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
  struct Piece {
    std::string frame;
    bool ping;
  };
  const std::vector<Piece> frames = {
      {frame(0x82, std::string(100, 'a')), false},          // 2-byte header
      {frame(0x82, std::string(300, 'b')), false},          // 4-byte header
      {frame(0x89, "ping-1"), true},                        // a ping between them
      {frame(0x82, std::string(70000, 'c')), false},        // 10-byte header
      {frame(0x82, std::string(200, 'd'), true), false},    // 8 bytes with the mask
      {frame(0x82, std::string(66000, 'e'), true), false},  // 14 bytes, the longest
      {frame(0x89, "ping-2"), true},
      {frame(0x81, "last"), false},
  };
  std::string wire = kUpgrade, passed = kUpgrade;
  std::vector<std::size_t> cuts{kUpgrade.size() - 2};  // the upgrade's blank line cut too
  std::vector<std::string> pings;
  for (const auto& f : frames) {
    const std::size_t at = wire.size();
    const auto b1 = static_cast<std::uint8_t>(f.frame[1]);
    const std::size_t len7 = b1 & 0x7F;
    const std::size_t head = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((b1 & 0x80) ? 4 : 0);
    // One byte into the header, one byte before its end, and into the payload.
    cuts.push_back(at + 1);
    if (head > 2) cuts.push_back(at + head - 1);
    cuts.push_back(at + head + (f.frame.size() - head) / 2);
    wire += f.frame;
    if (f.ping)
      pings.push_back(f.frame.substr(2));
    else
      passed += f.frame;
  }
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  marnox::util::PingTap<Socket> tap(io.get_executor());
  tap.next_layer().connect(acceptor.local_endpoint());
  tcp::socket node = acceptor.accept();
  std::vector<std::string> got_pings;
  tap.on_ping([&](std::string p) { got_pings.push_back(std::move(p)); });

  std::array<char, 5000> buf{};
  std::string got;
  boost::system::error_code end;
  std::function<void()> read_next = [&] {
    tap.async_read_some(asio::buffer(buf), ReadDone([&](boost::system::error_code ec, std::size_t n) {
      got.append(buf.data(), n);
      if (ec) {
        end = ec;
        return;
      }
      read_next();
    }));
  };
  read_next();
  std::size_t from = 0;
  cuts.push_back(wire.size());
  for (const std::size_t cut : cuts) {
    asio::write(node, asio::buffer(wire.data() + from, cut - from));
    from = cut;
    // The piece is read on its own before the next one is written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tap.next_layer().available() > 0 && std::chrono::steady_clock::now() < until) io.poll();
    io.poll();
  }
  node.shutdown(tcp::socket::shutdown_send);
  io.run();
  EXPECT_EQ(end, asio::error::eof);
  EXPECT_TRUE(got == passed) << got.size() << " bytes of " << passed.size();
  EXPECT_EQ(got_pings, pings);
}
