#include "marnox/util/ws_dial.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "marnox/testsupport/elsewhere.hpp"
#include "marnox/testsupport/loopback_tcp_server.hpp"
#include "marnox/testsupport/private_network.hpp"
#include "marnox/testsupport/rawkey_tls_server.hpp"
#include "marnox/util/http.hpp"
#include "tls_test_util.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ws_dial = marnox::util::ws_dial;
namespace identity = marnox::util::identity;
using asio::ip::tcp;
using marnox::testsupport::LoopbackTcpServer;
using marnox::testsupport::RawKeyTlsServer;
using marnox::testsupport::TlsServerConnection;
using ws_dial::DialError;

namespace {

// The echo's connection, plain TCP or the TLS server's, behind one type: the server's
// WebSocket runs over either.
class EchoConnection {
 public:
  using executor_type = asio::any_io_executor;

  template <class Next>
  explicit EchoConnection(Next& next)
      : ex_(next.get_executor()),
        read_([&next](asio::mutable_buffer b, boost::system::error_code& ec) { return next.read_some(b, ec); }),
        write_([&next](asio::const_buffer b, boost::system::error_code& ec) { return next.write_some(b, ec); }),
        teardown_([&next](beast::role_type role, boost::system::error_code& ec) {
          using beast::websocket::teardown;
          teardown(role, next, ec);
        }) {}

  executor_type get_executor() { return ex_; }

  // A read or write moves the first buffer that is not empty, or a part of it.
  template <class Buffers>
  std::size_t read_some(const Buffers& b, boost::system::error_code& ec) {
    for (auto it = asio::buffer_sequence_begin(b); it != asio::buffer_sequence_end(b); ++it)
      if (asio::mutable_buffer m(*it); m.size() != 0) return read_(m, ec);
    ec = {};
    return 0;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& b) {
    boost::system::error_code ec;
    const std::size_t n = read_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& b, boost::system::error_code& ec) {
    for (auto it = asio::buffer_sequence_begin(b); it != asio::buffer_sequence_end(b); ++it)
      if (asio::const_buffer c(*it); c.size() != 0) return write_(c, ec);
    ec = {};
    return 0;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& b) {
    boost::system::error_code ec;
    const std::size_t n = write_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  friend void teardown(beast::role_type role, EchoConnection& c, boost::system::error_code& ec) {
    c.teardown_(role, ec);
  }

 private:
  executor_type ex_;
  std::function<std::size_t(asio::mutable_buffer, boost::system::error_code&)> read_;
  std::function<std::size_t(asio::const_buffer, boost::system::error_code&)> write_;
  std::function<void(beast::role_type, boost::system::error_code&)> teardown_;
};

// Accepts the upgrade and echoes every message back.
void ws_echo(EchoConnection next) {
  websocket::stream<EchoConnection&> ws(next);
  ws.read_message_max(64u * 1024 * 1024);
  ws.accept();
  for (;;) {
    beast::flat_buffer buf;
    boost::system::error_code ec;
    ws.read(buf, ec);
    if (ec) return;
    ws.text(ws.got_text());
    ws.write(buf.data(), ec);
    if (ec) return;
  }
}

using DialResult = marnox::Expected<ws_dial::Dialed, DialError>;

// The io_context must outlive the dialed link, whose strand runs on it.
DialResult dial(asio::io_context& ioc, std::string host, std::uint16_t port, bool force,
                std::optional<identity::Key> pin,
                std::chrono::milliseconds timeout = ws_dial::kDialTimeout) {
  std::optional<DialResult> out;
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    out.emplace(co_await ws_dial::open_ws(host, port, force, pin, {timeout}));
  });
  return std::move(*out);
}

// The end of a task the test spawns on the link's thread, where it runs; the test waits
// for it, and sees what it threw.
struct Settle {
  std::shared_ptr<std::promise<void>> done;
  void operator()(std::exception_ptr e) const {
    if (e) {
      done->set_exception(e);
    } else {
      done->set_value();
    }
  }
};

// Writes `msg` and reads one message back into `got`.
template <class Ws>
asio::awaitable<void> exchange(Ws& ws, const std::string msg, std::shared_ptr<std::string> got) {
  co_await ws.async_write(asio::buffer(msg), asio::use_awaitable);
  beast::flat_buffer buf;
  co_await ws.async_read(buf, asio::use_awaitable);
  *got = beast::buffers_to_string(buf.data());
  co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
}

// Sends one message over the dialed link and returns the echo.
// The link's sockets run on the link's own thread: the exchange runs there and the test
// waits for its end (the state outlives a wait that gives up). The limit only keeps a lost
// echo from hanging the test, so it is sized for the message under a sanitizer on a busy machine.
template <class Ws>
std::string round_trip(Ws& ws, const std::string& msg, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto got = std::make_shared<std::string>();
  auto done = std::make_shared<std::promise<void>>();
  asio::co_spawn(ws.get_executor(), exchange(ws, msg, got), Settle{done});
  auto finished = done->get_future();
  if (finished.wait_for(limit) != std::future_status::ready) return "no answer in " + std::to_string(limit.count()) + " s";
  finished.get();
  return *got;
}

}  // namespace

TEST(OpenWs, PlainToLoopbackCarriesMessages) {
  LoopbackTcpServer server([](tcp::socket& s) { ws_echo(EchoConnection(s)); });
  asio::io_context ioc;
  auto r = dial(ioc, "127.0.0.1", server.port(), false, std::nullopt);
  ASSERT_TRUE(r) << r.error().full_text();
  EXPECT_EQ(r->url, "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws");
  EXPECT_FALSE(r->presented);
  auto* ws = std::get_if<std::unique_ptr<ws_dial::PlainWebSocket>>(&r->ws);
  ASSERT_TRUE(ws);
  EXPECT_EQ(round_trip(**ws, "{\"type\":\"cluster_status\"}"), "{\"type\":\"cluster_status\"}");
}

TEST(OpenWs, TlsWhenForcedOrNotLoopback) {
  RawKeyTlsServer server([](TlsServerConnection& c) { ws_echo(EchoConnection(c)); });
  const auto key = server.key().ed25519;
  struct Case {
    const char* name;
    std::string host;
    bool force;
    std::optional<identity::Key> pin;
  };
  // "127.1" reaches 127.0.0.1 but is not a loopback host by the address rule, so it gets TLS.
  const Case cases[] = {
      {"forced, unpinned", "127.0.0.1", true, std::nullopt},
      {"forced, pinned", "localhost", true, key},
      {"short IPv4 form", "127.1", false, key},
  };
  for (const auto& c : cases) {
    asio::io_context ioc;
    auto r = dial(ioc, c.host, server.port(), c.force, c.pin);
    ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
    EXPECT_EQ(r->url.substr(0, 6), "wss://") << c.name;
    EXPECT_EQ(r->presented, key) << c.name;
    auto* ws = std::get_if<std::unique_ptr<ws_dial::TlsWebSocket>>(&r->ws);
    ASSERT_TRUE(ws) << c.name;
    EXPECT_EQ(round_trip(**ws, c.name), c.name);
  }
}

TEST(OpenWs, MessagesAboveBeastsDefaultLimitPass) {
  RawKeyTlsServer server([](TlsServerConnection& c) { ws_echo(EchoConnection(c)); });
  asio::io_context ioc;
  auto r = dial(ioc, "127.0.0.1", server.port(), true, std::nullopt);
  ASSERT_TRUE(r) << r.error().full_text();
  std::string big(20u * 1024 * 1024, 'x');
  auto& ws = *std::get<std::unique_ptr<ws_dial::TlsWebSocket>>(r->ws);
  // 20 MiB each way through TLS and the echo's own copy: tens of seconds under ASan at load 20.
  EXPECT_TRUE(round_trip(ws, big, std::chrono::seconds(90)) == big);
}

TEST(OpenWs, ChangedIdentityIsTypedWithBothKeys) {
  RawKeyTlsServer server([](TlsServerConnection& c) { ws_echo(EchoConnection(c)); });
  auto pin = testutil::key_of(0x42);
  asio::io_context ioc;
  auto r = dial(ioc, "127.0.0.1", server.port(), true, pin);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DialError::Kind::IdentityMismatch);
  EXPECT_EQ(r.error().expected, pin);
  EXPECT_EQ(r.error().presented, server.key().ed25519);
  EXPECT_EQ(r.error().message, identity::identity_mismatch_text(pin, server.key().ed25519));
}

TEST(OpenWs, FailureTexts) {
  // Answers anything with a line that is not HTTP.
  LoopbackTcpServer not_http([](tcp::socket& s) {
    std::array<char, 512> buf;
    boost::system::error_code ec;
    s.read_some(asio::buffer(buf), ec);
    asio::write(s, asio::buffer(std::string("SSH-2.0-OpenSSH_9.2\r\n\r\n")), ec);
  });
  // Speaks HTTP but refuses the upgrade.
  LoopbackTcpServer http_only([](tcp::socket& s) {
    std::array<char, 2048> buf;
    boost::system::error_code ec;
    s.read_some(asio::buffer(buf), ec);
    asio::write(s, asio::buffer(std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")), ec);
  });
  // Accepts TCP and never says a word.
  LoopbackTcpServer silent([](tcp::socket&) {}, /*accept=*/false);
  const auto closed_port = testutil::free_port();
  auto url = [](const char* scheme, std::uint16_t port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/ws";
  };
  const std::string tls_hint =
      " (Marnox nodes speak raw-key TLS; is this a Marnox daemon of the same release?)";
  struct Case {
    const char* name;
    std::uint16_t port;
    bool force;
    DialError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"plain, nothing listening", closed_port, false, DialError::Kind::Failed,
       "failed to connect to " + url("ws", closed_port)},
      {"plain, not HTTP", not_http.port(), false, DialError::Kind::Failed,
       "failed to connect to " + url("ws", not_http.port()) +
           ": the daemon did not answer plain HTTP. A daemon older than 1.15 with a TLS "
           "certificate configured serves only TLS here; update that node (`marnox doctor "
           "--fix` from an elevated shell on it)"},
      {"plain, upgrade refused", http_only.port(), false, DialError::Kind::Failed,
       "failed to connect to " + url("ws", http_only.port())},
      {"plain, silent", silent.port(), false, DialError::Kind::Timeout,
       "timed out connecting to " + url("ws", silent.port())},
      {"tls, nothing listening", closed_port, true, DialError::Kind::Failed,
       "failed to connect to " + url("wss", closed_port) + tls_hint},
      {"tls, plain HTTP server", http_only.port(), true, DialError::Kind::Failed,
       "failed to connect to " + url("wss", http_only.port()) + tls_hint},
      {"tls, silent", silent.port(), true, DialError::Kind::Timeout,
       "timed out connecting to " + url("wss", silent.port())},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    asio::io_context ioc;
    auto r = dial(ioc, "127.0.0.1", c.port, c.force, std::nullopt, std::chrono::milliseconds(300));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().full_text();
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_LT(took, std::chrono::seconds(3)) << c.name;
    if (c.kind == DialError::Kind::Failed) {
      EXPECT_FALSE(r.error().causes.empty()) << c.name;
    }
  }
}

TEST(ConfigureClientSocket, SetsTheLinkOptions) {
  LoopbackTcpServer server([](tcp::socket& s) {
    std::array<char, 1> b;
    boost::system::error_code ec;
    s.read_some(asio::buffer(b), ec);
  });
  asio::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  ws_dial::configure_client_socket(sock);
  auto get = [&](int level, int name) {
    int v = 0;
    socklen_t len = sizeof v;
    ::getsockopt(sock.native_handle(), level, name, &v, &len);
    return v;
  };
  EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
  sock.close();
}

// The link's reader and writer run as separate tasks on a multi-threaded pool; the strand the
// dial made must keep them from touching the TLS session at the same time.
TEST(OpenWs, ReaderAndWriterTasksShareTheLinkOnAThreadPool) {
  RawKeyTlsServer server([](TlsServerConnection& c) { ws_echo(EchoConnection(c)); });
  asio::io_context ioc;
  auto r = dial(ioc, "127.0.0.1", server.port(), true, std::nullopt);
  ASSERT_TRUE(r) << r.error().full_text();
  auto& ws = *std::get<std::unique_ptr<ws_dial::TlsWebSocket>>(r->ws);
  constexpr int kMessages = 300;
  auto message = [](int i) { return std::string(static_cast<std::size_t>(1 + (i * 7919) % 70000), static_cast<char>('a' + i % 26)); };
  int matched = 0;
  // The two tasks run where the link's sockets do; the test waits for both to end, so what
  // they refer to here outlives them.
  auto wrote = std::make_shared<std::promise<void>>();
  auto read = std::make_shared<std::promise<void>>();
  auto writer = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < kMessages; ++i) co_await ws.async_write(asio::buffer(message(i)), asio::use_awaitable);
  };
  auto reader = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < kMessages; ++i) {
      beast::flat_buffer buf;
      co_await ws.async_read(buf, asio::use_awaitable);
      if (beast::buffers_to_string(buf.data()) == message(i)) ++matched;
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
  };
  asio::co_spawn(ws.get_executor(), writer(), Settle{wrote});
  asio::co_spawn(ws.get_executor(), reader(), Settle{read});
  wrote->get_future().get();
  read->get_future().get();
  EXPECT_EQ(matched, kMessages);
}

// A race drops the attempts it no longer needs: cancelling the dial must not wait for its
// own time-out, at any stage.
TEST(OpenWs, CancellingTheDialStopsItAtOnce) {
  using namespace asio::experimental::awaitable_operators;
  LoopbackTcpServer silent([](tcp::socket&) {}, /*accept=*/false);
  for (bool tls : {false, true}) {
    asio::io_context ioc;
    std::optional<std::size_t> winner;
    auto start = std::chrono::steady_clock::now();
    testutil::run(ioc, [&]() -> asio::awaitable<void> {
      asio::steady_timer timer(ioc, std::chrono::milliseconds(100));
      auto r = co_await (ws_dial::open_ws("127.0.0.1", silent.port(), tls, std::nullopt, {std::chrono::seconds(5)}) ||
                         timer.async_wait(asio::use_awaitable));
      winner = r.index();
    });
    EXPECT_EQ(winner, 1u) << "tls=" << tls;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "tls=" << tls;
  }
}

// A node answers GET /identify in plain HTTP and the WebSocket in TLS on the same port.
TEST(OpenWs, IdentifyAndTlsOnOnePort) {
  marnox::testsupport::RawKeyTlsServerOptions opts;
  std::string identity_hex;
  opts.plain = [&](tcp::socket& s) {
    beast::flat_buffer buf;
    beast::http::request<beast::http::string_body> req;
    beast::http::read(s, buf, req);
    beast::http::response<beast::http::string_body> res{beast::http::status::ok, 11};
    res.body() = R"({"version":"1.15.6","name":"sim","identity":")" + identity_hex + "\"}";
    res.prepare_payload();
    beast::http::write(s, res);
  };
  auto key = marnox::testsupport::RawKey::generate();
  identity_hex = identity::identity_hex(key.ed25519);
  RawKeyTlsServer server(key, [](TlsServerConnection& c) { ws_echo(EchoConnection(c)); }, opts);

  asio::io_context ioc;
  std::optional<marnox::util::http::Identify> id;
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    id = co_await marnox::util::http::probe_identify("127.0.0.1:" + std::to_string(server.port()));
  });
  ASSERT_TRUE(id);
  EXPECT_EQ(id->identity, identity_hex);
  auto pin = identity::parse_pin(*id->identity);
  auto r = dial(ioc, "127.1", server.port(), false, pin);
  ASSERT_TRUE(r) << r.error().full_text();
  EXPECT_EQ(r->presented, key.ed25519);
}

// "localhost" counts as this device, but a lookup may still give other addresses for it (a
// hosts file, a resolver that tries its search domains): a plain link, which carries the
// node token in the clear, goes only to the addresses of this device among them.
TEST(OpenWs, APlainLinkGoesOnlyToThisDevice) {
  MARNOX_IN_PRIVATE_NETWORK(marnox::testnet::kLanWithOwnHosts);
  LoopbackTcpServer here([](tcp::socket& s) { ws_echo(EchoConnection(s)); });
  marnox::testnet::Elsewhere other("192.168.77.1", here.port());
  for (const auto& c : marnox::testnet::kLocalhostElsewhere) {
    SCOPED_TRACE(c.what);
    std::ofstream("/etc/hosts", std::ios::trunc) << c.hosts;
    asio::io_context ioc;
    auto r = dial(ioc, "localhost", here.port(), false, std::nullopt, std::chrono::milliseconds(3000));
    EXPECT_EQ(r.has_value(), c.reaches_this_device) << (r ? std::string("dialed ") + r->url : r.error().full_text());
    if (r) {
      EXPECT_EQ(r->url, "ws://localhost:" + std::to_string(here.port()) + "/ws");
    }
  }
  EXPECT_EQ(other.connections(), 0) << "a plain link went to another host";
}
