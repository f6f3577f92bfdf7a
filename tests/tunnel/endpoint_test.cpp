// Endpoint ids, relay URLs and endpoint addresses as the tunnel transport reads them.
#include <gtest/gtest.h>

#include <string>

#include "loopback.hpp"
#include "marnox/tunnel/endpoint.hpp"
#include "marnox/tunnel/tls_transport.hpp"

using namespace marnox::tunnel::endpoint;

namespace {

EndpointId filled(std::uint8_t b) {
  EndpointId id;
  id.fill(b);
  return id;
}

}  // namespace

TEST(EndpointId, ParsesHexAndBase32AndReportsEachFault) {
  const std::string hex_ff(64, 'f');
  struct Case {
    std::string text;
    std::optional<EndpointId> id;
    std::string error;
  } cases[] = {
      {hex_ff, filled(0xff), ""},
      {std::string(64, 'F'), filled(0xff), ""},
      {"  " + std::string(64, '0') + "\n", filled(0), ""},  // trimmed
      {std::string(52, 'A'), filled(0), ""},
      {std::string(51, '7') + "Q", filled(0xff), ""},
      {std::string(51, '7') + "q", filled(0xff), ""},
      {std::string(52, '7'), std::nullopt, "invalid tunnel endpoint id: invalid base32 padding bits"},
      {std::string(63, 'a') + "g", std::nullopt, "invalid tunnel endpoint id: invalid hex digit at position 63"},
      {std::string(51, 'A') + "1", std::nullopt, "invalid tunnel endpoint id: invalid base32 character at position 51"},
      {"abc", std::nullopt, "invalid tunnel endpoint id: an endpoint id has 64 hex or 52 base32 characters, not 3"},
      {"", std::nullopt, "invalid tunnel endpoint id: an endpoint id has 64 hex or 52 base32 characters, not 0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_endpoint_id(c.text);
    if (c.id) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.id);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(RelayUrl, HostPortAndDefaults) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
    std::string error;
  } cases[] = {
      {"https://relay.example.net", "relay.example.net", 443, ""},
      {"https://relay.example.net./", "relay.example.net.", 443, ""},
      {"http://10.0.0.2:8080/path?q", "10.0.0.2", 8080, ""},
      {"kolm-relay://127.0.0.1:9300", "127.0.0.1", 9300, ""},
      {"KOLM-RELAY://[::1]:9300", "::1", 9300, ""},
      {"tcp://[::1]", "", 0, "a relay URL of this scheme needs a port"},
      {"relay.example.net", "", 0, "relative URL without a base"},
      {"ftp://relay.example.net", "", 0, "unsupported relay scheme ftp"},
      {"https://:443", "", 0, "empty host"},
      {"https://relay.example.net:0", "", 0, "invalid port number"},
      {"https://relay.example.net:65536", "", 0, "invalid port number"},
      {"https://user:pw@relay.example.net", "", 0, "a relay URL carries no credentials"},
      {" https://relay.example.net", "", 0, "relative URL without a base"},  // not trimmed
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_relay_url(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->host, c.host);
      EXPECT_EQ(r->port, c.port);
      EXPECT_EQ(r->text, c.text);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(EndpointAddr, WrapsTheRelayErrorAndKeepsItsCause) {
  const std::string id(64, 'a');
  auto ok = endpoint_addr(" " + id, std::string("kolm-relay://127.0.0.1:1"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, filled(0xaa));
  ASSERT_TRUE(ok->relay);
  EXPECT_EQ(ok->relay->port, 1);
  EXPECT_FALSE(endpoint_addr(id, std::nullopt)->relay);

  auto bad_relay = endpoint_addr(id, std::string("not a url"));
  ASSERT_FALSE(bad_relay);
  EXPECT_EQ(bad_relay.error().message, "invalid tunnel relay URL");
  EXPECT_EQ(bad_relay.error().causes, (std::vector<std::string>{"relative URL without a base"}));

  auto bad_id = endpoint_addr("zz", std::nullopt);
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error().message, "invalid tunnel endpoint id: an endpoint id has 64 hex or 52 base32 characters, not 2");
}

TEST(RelayLine, NamesTheEndpointAsHex) {
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  auto line = relay_connect_line(filled(0xab));
  EXPECT_EQ(line, "KOLM-RELAY/1 CONNECT " + hex + "\n");
  EXPECT_EQ(parse_relay_connect_line(line.substr(0, line.size() - 1)), filled(0xab));
  EXPECT_FALSE(parse_relay_connect_line("KOLM-RELAY/1 CONNECT xyz"));
  EXPECT_FALSE(parse_relay_connect_line("HELLO"));
}

TEST(SecretKey, FreshEveryTime) {
  EXPECT_NE(generate_secret().seed, generate_secret().seed);
}

// A dial through a relay on loopback: the relay takes the connect line and answers `reply`
// (nothing when empty), then holds the link until the dial lets go of it.
namespace {

namespace tt = marnox::tunnel::testing;

asio::awaitable<void> relay(tt::tcp::acceptor acc, std::string reply, std::string& line) {
  auto s = co_await acc.async_accept(asio::use_awaitable);
  std::string buf(256, '\0');
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    line.append(buf, 0, n);
    if (!line.ends_with('\n') || reply.empty()) continue;
    co_await asio::async_write(s, asio::buffer(reply), asio::use_awaitable);
    reply.clear();
  }
}

// An endpoint whose home relay is such a relay, which gathers what it is sent in `line`.
asio::awaitable<std::shared_ptr<Endpoint>> behind_relay(std::string reply, std::string& line) {
  auto ex = co_await asio::this_coro::executor;
  tt::tcp::acceptor acc(ex, tt::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto port = acc.local_endpoint().port();
  asio::co_spawn(ex, relay(std::move(acc), std::move(reply), line), asio::detached);
  auto ep = co_await bind_endpoint(generate_secret(), "tcp://127.0.0.1:" + std::to_string(port));
  co_return ep ? *ep : nullptr;
}

}  // namespace

TEST(TlsDial, TheRelaysRefusalIsTheConnectsResult) {
  tt::run([]() -> asio::awaitable<void> {
    std::string line;
    auto ep = co_await behind_relay("ERR no such endpoint\r\n", line);
    CO_ASSERT(ep);
    auto c = co_await ep->connect(EndpointAddr{filled(0x5a), std::nullopt}, "kolm/1");
    CO_ASSERT(!c);
    EXPECT_EQ(c.error().full_text(), "the relay refused the connection: no such endpoint");
    EXPECT_EQ(line, relay_connect_line(filled(0x5a)));
  });
}

TEST(TlsDial, ACallerThatGivesUpEndsTheDial) {
  // The relay never answers; the caller's cancellation reaches the dial on its own strand,
  // and the dial winds down and lets go of the link before the test's context runs dry.
  tt::run([]() -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    std::string line;
    auto ep = co_await behind_relay("", line);
    CO_ASSERT(ep);
    // The caller gives up once the dial waits for the relay's answer.
    auto line_in = [](const std::string& line) -> asio::awaitable<void> {
      while (!line.ends_with('\n')) co_await tt::sleep_for(std::chrono::milliseconds(5));
    };
    auto r = co_await (ep->connect(EndpointAddr{filled(0x5a), std::nullopt}, "kolm/1") || line_in(line));
    EXPECT_EQ(r.index(), 1u);
    EXPECT_EQ(line, relay_connect_line(filled(0x5a)));
  });
}

TEST(TlsDial, ARelayIsTriedAtEachOfItsAddresses) {
  // The relay listens on 127.0.0.1 only. "localhost" may name ::1 first, which refuses: the
  // dial goes on to the next address and reaches the relay. A port nobody listens on
  // refuses at every address, and the dial says which relay it could not reach.
  tt::run([]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    std::string line;
    tt::tcp::acceptor acc(ex, tt::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const auto port = acc.local_endpoint().port();
    asio::co_spawn(ex, relay(std::move(acc), "ERR busy\n", line), asio::detached);
    auto ep = co_await bind_endpoint(generate_secret(), "tcp://localhost:" + std::to_string(port));
    CO_ASSERT(ep);
    auto reached = co_await (*ep)->connect(EndpointAddr{filled(0x5a), std::nullopt}, "kolm/1");
    CO_ASSERT(!reached);
    EXPECT_EQ(reached.error().full_text(), "the relay refused the connection: busy");

    tt::tcp::acceptor closed(ex, tt::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const std::string nobody = "tcp://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
    closed.close();
    auto relay_url = parse_relay_url(nobody);
    CO_ASSERT(relay_url);
    // Named: g++ 12 mishandles a class temporary passed to a coroutine within a co_await.
    EndpointAddr elsewhere{filled(0x5a), *relay_url};
    auto refused = co_await (*ep)->connect(elsewhere, "kolm/1");
    CO_ASSERT(!refused);
    EXPECT_EQ(refused.error().message, "cannot reach relay " + nobody);
    EXPECT_EQ(refused.error().causes.size(), 1u);
  });
}
