#include "marnox/util/tls.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/testsupport/rawkey_tls_server.hpp"
#include "tls_test_util.hpp"

namespace asio = boost::asio;
namespace tls = marnox::util::tls;
namespace identity = marnox::util::identity;
using marnox::testsupport::KeyKind;
using marnox::testsupport::RawKey;
using marnox::testsupport::RawKeyTlsServer;
using marnox::testsupport::TlsServerConnection;
using marnox::testsupport::RawKeyTlsServerOptions;
using asio::ip::tcp;
using tls::VerifyFailure;

namespace {

void echo(TlsServerConnection& c) {
  std::array<char, 4096> buf;
  for (;;) {
    boost::system::error_code ec;
    auto n = c.read_some(asio::buffer(buf), ec);
    if (ec) return;
    asio::write(c, asio::buffer(buf.data(), n), ec);
    if (ec) return;
  }
}

struct Outcome {
  tls::error_code ec;
  VerifyFailure failure = VerifyFailure::None;
  std::optional<identity::Key> seen;
};

Outcome handshake_with(std::uint16_t port, identity::ServerPin pin,
                       std::vector<std::string> alpn = {}, std::string* selected = nullptr) {
  asio::io_context ioc;
  auto cfg = tls::client_config(std::move(pin), std::move(alpn));
  EXPECT_TRUE(cfg);
  Outcome out;
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    tcp::socket sock(ioc);
    co_await sock.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    auto stream = tls::RpkClientStream::create(std::move(sock), *cfg);
    EXPECT_TRUE(stream);
    auto [ec] = co_await stream->async_handshake(asio::as_tuple(asio::use_awaitable));
    out.ec = ec;
    out.failure = stream->verify_failure();
    if (selected) *selected = stream->negotiated_alpn().value_or("");
  });
  out.seen = (*cfg)->seen()->get();
  return out;
}

identity::Key other_key() {
  identity::Key k;
  k.fill(0x42);
  return k;
}

}  // namespace

TEST(CheckPresented, VerifierDecisionsInOrder) {
  identity::Key key = testutil::key_of(1);
  auto spki = identity::spki_of(key);
  std::span<const std::uint8_t> good(spki);
  std::vector<std::uint8_t> x509ish(300, 0x30);
  std::vector<std::uint8_t> long_spki(spki.begin(), spki.end());
  long_spki.push_back(0);
  auto ed448ish = spki;
  ed448ish[8] = 0x71;
  using Entries = std::vector<std::span<const std::uint8_t>>;
  struct Case {
    const char* name;
    bool rawpk;
    Entries entries;
    identity::ServerPin pin;
    VerifyFailure want;
    bool recorded;
  };
  const Case cases[] = {
      {"any key accepted", true, {good}, identity::AnyEd25519{}, VerifyFailure::None, true},
      {"pinned key accepted", true, {good}, identity::Expect{key}, VerifyFailure::None, true},
      {"other pin refused but recorded", true, {good}, identity::Expect{other_key()},
       VerifyFailure::PinMismatch, true},
      {"x509 type", false, {good}, identity::AnyEd25519{}, VerifyFailure::NotRawPublicKey, false},
      {"chain", true, {good, good}, identity::Expect{key}, VerifyFailure::ChainPresent, false},
      {"no entry", true, {}, identity::AnyEd25519{}, VerifyFailure::BadEncoding, false},
      {"certificate bytes", true, {x509ish}, identity::AnyEd25519{}, VerifyFailure::BadEncoding, false},
      {"longer encoding", true, {long_spki}, identity::AnyEd25519{}, VerifyFailure::BadEncoding, false},
      {"other algorithm", true, {ed448ish}, identity::AnyEd25519{}, VerifyFailure::BadEncoding, false},
  };
  for (const auto& c : cases) {
    identity::SeenKeySlot slot;
    EXPECT_EQ(tls::check_presented(c.rawpk, c.entries, c.pin, slot), c.want) << c.name;
    EXPECT_EQ(slot.get().has_value(), c.recorded) << c.name;
    if (c.recorded) {
      EXPECT_EQ(*slot.get(), key) << c.name;
    }
  }
}

TEST(CheckPresented, SecondDifferentKeyInOneSlotIsRefused) {
  identity::SeenKeySlot slot;
  auto first = identity::spki_of(testutil::key_of(1));
  auto second = identity::spki_of(testutil::key_of(2));
  using Entries = std::vector<std::span<const std::uint8_t>>;
  EXPECT_EQ(tls::check_presented(true, Entries{first}, identity::AnyEd25519{}, slot), VerifyFailure::None);
  EXPECT_EQ(tls::check_presented(true, Entries{first}, identity::AnyEd25519{}, slot), VerifyFailure::None);
  EXPECT_EQ(tls::check_presented(true, Entries{second}, identity::AnyEd25519{}, slot),
            VerifyFailure::TwoIdentities);
  EXPECT_EQ(slot.get(), testutil::key_of(1));
}

TEST(RpkTls, PinsAgainstOurServer) {
  RawKeyTlsServer server([](TlsServerConnection&) {});
  const auto key = server.key().ed25519;
  struct Case {
    const char* name;
    identity::ServerPin pin;
    bool ok;
    VerifyFailure failure;
  };
  const Case cases[] = {
      {"unpinned", identity::AnyEd25519{}, true, VerifyFailure::None},
      {"pinned to this key", identity::Expect{key}, true, VerifyFailure::None},
      {"pinned to another key", identity::Expect{other_key()}, false, VerifyFailure::PinMismatch},
  };
  for (const auto& c : cases) {
    auto out = handshake_with(server.port(), c.pin);
    EXPECT_EQ(!out.ec, c.ok) << c.name << ": " << out.ec.message();
    EXPECT_EQ(out.failure, c.failure) << c.name;
    // The slot holds the node's key even when the pin refused it.
    EXPECT_EQ(out.seen, key) << c.name;
  }
}

TEST(RpkTls, ServersThisClientMustRefuse) {
  struct Case {
    const char* name;
    RawKeyTlsServerOptions options;
  };
  const Case cases[] = {
      {"Ed448 raw key", {KeyKind::Ed448}},
      {"ECDSA raw key", {KeyKind::EcdsaP256}},
      {"TLS 1.2 only", {KeyKind::Ed25519, "NORMAL:-VERS-ALL:+VERS-TLS1.2:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509"}},
  };
  for (const auto& c : cases) {
    RawKeyTlsServer server([](TlsServerConnection&) {}, c.options);
    auto out = handshake_with(server.port(), identity::AnyEd25519{});
    EXPECT_TRUE(out.ec) << c.name;
    EXPECT_FALSE(out.seen) << c.name;
  }
}

TEST(RpkTls, AlpnIsOfferedWhenAsked) {
  RawKeyTlsServerOptions opts;
  opts.alpn = {"kolm/tunnel/1"};
  RawKeyTlsServer server([](TlsServerConnection&) {}, opts);
  std::string selected;
  auto out = handshake_with(server.port(), identity::AnyEd25519{}, {"kolm/tunnel/1"}, &selected);
  ASSERT_FALSE(out.ec) << out.ec.message();
  EXPECT_EQ(selected, "kolm/tunnel/1");
}

TEST(RpkTls, LargeConcurrentTransfersArriveIntact) {
  RawKeyTlsServer server(echo);
  asio::io_context ioc;
  auto cfg = tls::client_config(identity::Expect{server.key().ed25519});
  ASSERT_TRUE(cfg);
  std::string sent(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 131 + i / 7);
  std::string received;
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    tcp::socket sock(ioc);
    co_await sock.async_connect({asio::ip::make_address("127.0.0.1"), server.port()}, asio::use_awaitable);
    auto stream = std::make_shared<tls::RpkClientStream>(*tls::RpkClientStream::create(std::move(sock), *cfg));
    co_await stream->async_handshake(asio::use_awaitable);
    // Reader and writer run side by side, as a WebSocket's reader and writer tasks do.
    asio::co_spawn(ioc, [&, stream]() -> asio::awaitable<void> {
      co_await asio::async_write(*stream, asio::buffer(sent), asio::use_awaitable);
    }, asio::detached);
    received.resize(sent.size());
    co_await asio::async_read(*stream, asio::buffer(received), asio::use_awaitable);
    co_await stream->async_shutdown(asio::use_awaitable);
  });
  EXPECT_TRUE(received == sent);
}

TEST(RpkTls, EndOfStreamWithAndWithoutCloseNotify) {
  struct Case {
    const char* name;
    bool close_notify;
  };
  for (const Case c : {Case{"close_notify", true}, Case{"bare TCP close", false}}) {
    RawKeyTlsServer server([&](TlsServerConnection& conn) {
      asio::write(conn, asio::buffer(std::string("bye")));
      if (c.close_notify) conn.close();
    });
    asio::io_context ioc;
    auto cfg = tls::client_config(identity::AnyEd25519{});
    tls::error_code end;
    std::string got;
    testutil::run(ioc, [&]() -> asio::awaitable<void> {
      tcp::socket sock(ioc);
      co_await sock.async_connect({asio::ip::make_address("127.0.0.1"), server.port()}, asio::use_awaitable);
      auto stream = *tls::RpkClientStream::create(std::move(sock), *cfg);
      co_await stream.async_handshake(asio::use_awaitable);
      for (;;) {
        std::array<char, 64> buf;
        auto [ec, n] = co_await stream.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
        got.append(buf.data(), n);
        if (ec) {
          end = ec;
          break;
        }
      }
    });
    EXPECT_EQ(got, "bye") << c.name;
    if (c.close_notify) {
      EXPECT_EQ(end, asio::error::eof) << end.message();
    } else {
      EXPECT_TRUE(tls::is_truncation(end)) << end.message();
    }
  }
}

// A read waiting for a node that says nothing ends as soon as its caller cancels it: the
// cancellation reaches the socket read under the session's coroutine.
TEST(RpkTls, CancellingAWaitingReadEndsIt) {
  RawKeyTlsServer server(echo);
  asio::io_context ioc;
  auto cfg = tls::client_config(identity::AnyEd25519{});
  tls::error_code read_ec;
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    tcp::socket sock(ioc);
    co_await sock.async_connect({asio::ip::make_address("127.0.0.1"), server.port()}, asio::use_awaitable);
    auto stream = *tls::RpkClientStream::create(std::move(sock), *cfg);
    co_await stream.async_handshake(asio::use_awaitable);
    asio::cancellation_signal cancel;
    asio::steady_timer soon(ioc, std::chrono::milliseconds(50));
    soon.async_wait([&](boost::system::error_code ec) {
      if (!ec) cancel.emit(asio::cancellation_type::terminal);
    });
    // A cancellation that is lost would leave the read waiting: the socket's end then
    // finishes it with another error.
    asio::steady_timer late(ioc, std::chrono::seconds(10));
    late.async_wait([&](boost::system::error_code ec) {
      if (!ec) stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
    });
    std::array<char, 64> buf;
    auto [ec, n] = co_await stream.async_read_some(
        asio::buffer(buf), asio::bind_cancellation_slot(cancel.slot(), asio::as_tuple(asio::use_awaitable)));
    read_ec = ec;
    late.cancel();
  });
  EXPECT_EQ(read_ec, asio::error::operation_aborted) << read_ec.message();
}

// gnutls-serv is a peer we did not write: the pin must hold against it too.
TEST(RpkTls, PinsAgainstGnutlsServ) {
  if (!marnox::testsupport::run_shell("command -v gnutls-serv >/dev/null 2>&1").ok()) GTEST_SKIP() << "gnutls-serv missing";
  auto dir = std::filesystem::temp_directory_path() / ("rpk-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto key = RawKey::generate();
  std::string key_path, pub_path;
  key.write_files(dir.string(), key_path, pub_path);
  auto port = testutil::free_port();
  testutil::Child serv({"gnutls-serv", "--port=" + std::to_string(port), "--echo",
                        "--rawpkkeyfile=" + key_path, "--rawpkfile=" + pub_path,
                        "--priority=NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-SRV-RAWPK:-CTYPE-SRV-X509"});
  ASSERT_TRUE(testutil::wait_for_port(port));

  auto ok = handshake_with(port, identity::Expect{key.ed25519});
  EXPECT_FALSE(ok.ec) << ok.ec.message();
  EXPECT_EQ(ok.seen, key.ed25519);
  auto refused = handshake_with(port, identity::Expect{other_key()});
  EXPECT_TRUE(refused.ec);
  EXPECT_EQ(refused.failure, VerifyFailure::PinMismatch);
  EXPECT_EQ(refused.seen, key.ed25519);
  std::filesystem::remove_all(dir);
}
