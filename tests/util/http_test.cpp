#include "marnox/util/http.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>

#include <filesystem>
#include <fstream>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/testsupport/loopback_tcp_server.hpp"
#include "marnox/testsupport/rawkey_tls_server.hpp"
#include "tls_test_util.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace http = marnox::util::http;
using asio::ip::tcp;
using marnox::testsupport::LoopbackTcpServer;
using testutil::await;

namespace {

const std::string kId = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";

struct Reply {
  unsigned status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
};

// A one-route HTTP server: every request gets what route() returns for it.
class HttpServer {
 public:
  using Route = std::function<Reply(const bhttp::request<bhttp::string_body>&)>;
  explicit HttpServer(Route route)
      : route_(std::move(route)), server_([this](tcp::socket& s) { serve(s); }) {}
  std::uint16_t port() const { return server_.port(); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }
  bhttp::request<bhttp::string_body> last() {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  void serve(tcp::socket& s) {
    beast::flat_buffer buf;
    for (;;) {
      bhttp::request<bhttp::string_body> req;
      boost::system::error_code ec;
      bhttp::read(s, buf, req, ec);
      if (ec) return;
      {
        std::lock_guard lock(mu_);
        last_ = req;
      }
      Reply r = route_(req);
      std::this_thread::sleep_for(r.delay);
      bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(r.status), 11};
      for (auto& [k, v] : r.headers) res.set(k, v);
      res.body() = r.body;
      res.prepare_payload();
      bhttp::write(s, res, ec);
      if (ec) return;
    }
  }
  Route route_;
  std::mutex mu_;
  bhttp::request<bhttp::string_body> last_;
  LoopbackTcpServer server_;
};

}  // namespace

TEST(ParseIdentify, ReplyForms) {
  struct Case {
    const char* json;
    std::optional<http::Identify> want;
  };
  const Case cases[] = {
      {R"({"version":"1.15.6"})", http::Identify{"1.15.6", std::nullopt, std::nullopt}},
      {R"({"version":"1.15.6","name":"rack-2","identity":"0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9","extra":[1]})",
       http::Identify{"1.15.6", "rack-2", kId}},
      {R"({"version":"2.0.0-rc1","name":""})", http::Identify{"2.0.0-rc1", std::nullopt, std::nullopt}},
      {R"({"version":"1.15.6","name":null,"identity":null})", http::Identify{"1.15.6", std::nullopt, std::nullopt}},
      {R"({"version":"1.15.6","name":7,"identity":7})", http::Identify{"1.15.6", std::nullopt, std::nullopt}},
      {R"({"version":"1.15.6","name":"n","identity":"0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9"})",
       http::Identify{"1.15.6", "n", std::nullopt}},
      {R"({"version":"1.15.6","name":"n","identity":"0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f"})",
       http::Identify{"1.15.6", "n", std::nullopt}},
      {R"({"version":""})", std::nullopt},
      {R"({"name":"n"})", std::nullopt},
      {R"({"version":1.15})", std::nullopt},
      {R"({"version":null})", std::nullopt},
      {R"(["1.15.6"])", std::nullopt},
      {R"("1.15.6")", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::parse_identify(boost::json::parse(c.json)), c.want) << c.json;
  }
}

TEST(ProbeIdentify, AnswersAndNonAnswers) {
  HttpServer node([](const auto& req) -> Reply {
    std::string target(req.target());
    if (req.method() != bhttp::verb::get) return {405, ""};
    if (target == "/identify") return {200, R"({"version":"1.15.6","name":"sim","identity":")" + kId + "\"}"};
    return {404, "not found"};
  });
  HttpServer broken([](const auto& req) -> Reply {
    return {500, R"({"version":"1.15.6"})"};
  });
  HttpServer html([](const auto&) -> Reply { return {200, "<html><body>hello</body></html>"}; });
  HttpServer slow([](const auto&) -> Reply { return {200, R"({"version":"1.15.6"})", {}, std::chrono::milliseconds(1500)}; });
  HttpServer huge([](const auto&) -> Reply { return {200, "{\"version\":\"1.15.6\",\"pad\":\"" + std::string(200000, 'x') + "\"}"}; });
  marnox::testsupport::RawKeyTlsServer tls_only([](marnox::testsupport::TlsServerConnection&) {});
  const auto closed = testutil::free_port();
  auto addr = [](std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); };

  auto ok = await(http::probe_identify(addr(node.port())));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (http::Identify{"1.15.6", "sim", kId}));
  EXPECT_EQ(node.last().target(), "/identify");

  struct Case {
    const char* name;
    std::string address;
  };
  const Case none[] = {
      {"server error", addr(broken.port())},
      {"html page", addr(html.port())},
      {"too slow", addr(slow.port())},
      {"endless body", addr(huge.port())},
      {"TLS-only port", addr(tls_only.port())},
      {"nothing listening", addr(closed)},
  };
  for (const auto& c : none) {
    auto start = std::chrono::steady_clock::now();
    auto r = await(http::probe_identify(c.address, std::chrono::milliseconds(500)));
    EXPECT_FALSE(r) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400)) << c.name;
  }
  HttpServer not_found([](const auto&) -> Reply { return {404, R"({"version":"1.15.6"})"}; });
  EXPECT_FALSE(await(http::probe_identify(addr(not_found.port()))));
}

TEST(HttpClient, TimeoutsRedirectsLimitsAndHeaders) {
  HttpServer server([](const auto& req) -> Reply {
    std::string target(req.target());
    if (target == "/slow") return {200, "late", {}, std::chrono::milliseconds(1500)};
    if (target == "/moved") return {302, "", {{"Location", "/here"}}};
    if (target == "/here") return {200, "arrived"};
    if (target == "/big") return {200, std::string(4096, 'b')};
    return {200, "ok"};
  });
  auto client = http::default_builder().timeout(std::chrono::milliseconds(300)).max_body_bytes(1024).build();
  ASSERT_TRUE(client);

  auto slow = await(client->get(server.url("/slow")));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, http::Error::Kind::Timeout);

  auto moved = await(client->get(server.url("/moved")));
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(moved->status, 302);
  EXPECT_EQ(moved->header("location"), "/here");

  auto follower = http::default_builder().redirects({true, 3}).build();
  auto followed = await(follower->get(server.url("/moved")));
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "arrived");
  EXPECT_EQ(followed->effective_url, server.url("/here"));

  auto big = await(client->get(server.url("/big")));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, http::Error::Kind::TooLarge);

  http::Request req;
  req.method = "POST";
  req.url = server.url("/echo");
  req.body = "{\"a\":1}";
  req.bearer_token = "secret-token";
  req.range = {{100, std::nullopt}};
  req.headers = {{"Content-Type", "application/json"}};
  auto with_headers = http::default_builder().user_agent("marnox-test").default_header("X-Client", "linux-x64").build();
  auto posted = await(with_headers->perform(req));
  ASSERT_TRUE(posted) << posted.error().message;
  auto seen = server.last();
  EXPECT_EQ(seen.method(), bhttp::verb::post);
  EXPECT_EQ(seen.body(), "{\"a\":1}");
  EXPECT_EQ(seen[bhttp::field::authorization], "Bearer secret-token");
  EXPECT_EQ(seen[bhttp::field::range], "bytes=100-");
  EXPECT_EQ(seen[bhttp::field::user_agent], "marnox-test");
  EXPECT_EQ(seen["X-Client"], "linux-x64");
  EXPECT_EQ(seen[bhttp::field::content_type], "application/json");
}

TEST(HttpClient, CancellingTheAwaitAbortsTheTransfer) {
  using namespace asio::experimental::awaitable_operators;
  HttpServer server([](const auto&) -> Reply { return {200, "late", {}, std::chrono::milliseconds(2000)}; });
  auto client = http::default_builder().build();
  asio::io_context ioc;
  std::optional<std::size_t> winner;
  auto start = std::chrono::steady_clock::now();
  testutil::run(ioc, [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(ioc, std::chrono::milliseconds(100));
    auto r = co_await (client->get(server.url("/")) || timer.async_wait(asio::use_awaitable));
    winner = r.index();
  });
  EXPECT_EQ(winner, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// The builder for public services trusts only its roots: a self-signed server fails until
// its certificate is one of them.
TEST(ClientBuilder, TrustsOnlyItsRoots) {
  if (!marnox::testsupport::run_shell("command -v gnutls-serv >/dev/null 2>&1 && command -v certtool >/dev/null 2>&1").ok())
    GTEST_SKIP() << "gnutls-bin missing";
  auto dir = std::filesystem::temp_directory_path() / ("https-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string(), tmpl = (dir / "cert.cfg").string();
  std::ofstream(tmpl) << "cn = localhost\ndns_name = localhost\nexpiration_days = 2\ntls_www_server\nsigning_key\nencryption_key\n";
  ASSERT_TRUE(marnox::testsupport::run_shell("certtool --generate-privkey --key-type=ed25519 --outfile " + key + " >/dev/null 2>&1").ok());
  ASSERT_TRUE(marnox::testsupport::run_shell("certtool --generate-self-signed --load-privkey " + key + " --template " + tmpl +
                                             " --outfile " + cert + " >/dev/null 2>&1")
                  .ok());
  auto port = testutil::free_port();
  testutil::Child serv({"gnutls-serv", "--http", "--port=" + std::to_string(port), "--x509keyfile=" + key,
                        "--x509certfile=" + cert});
  ASSERT_TRUE(testutil::wait_for_port(port));
  const std::string url = "https://localhost:" + std::to_string(port) + "/";

  auto pub = http::client_builder().timeout(std::chrono::seconds(5)).build();
  auto refused = await(pub->get(url));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, http::Error::Kind::Tls) << refused.error().message;

  std::ifstream cert_in(cert);
  const std::string cert_pem((std::istreambuf_iterator<char>(cert_in)), std::istreambuf_iterator<char>());
  auto own = http::client_builder().trusted_roots_pem(cert_pem).timeout(std::chrono::seconds(5)).build();
  auto accepted = await(own->get(url));
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(accepted->status, 200);
  std::filesystem::remove_all(dir);
}

// A bearer token is for the host it was given to: a redirect to another host must not carry
// it, and a redirect to a non-HTTP scheme is not followed at all.
TEST(HttpClient, RedirectsKeepTheTokenAtHome) {
  HttpServer other([](const auto&) -> Reply { return {200, "elsewhere"}; });
  const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/x";
  HttpServer home([&](const auto& req) -> Reply {
    if (req.target() == "/file") return {302, "", {{"Location", "file:///etc/passwd"}}};
    return {302, "", {{"Location", elsewhere}}};
  });
  auto client = http::default_builder().redirects({true, 5}).build();
  http::Request req;
  req.url = home.url("/away");
  req.bearer_token = "secret-token";
  auto r = await(client->perform(req));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "elsewhere");
  EXPECT_EQ(home.last()[bhttp::field::authorization], "Bearer secret-token");
  EXPECT_EQ(other.last()[bhttp::field::authorization], "");

  req.url = home.url("/file");
  auto file = await(client->perform(req));
  EXPECT_FALSE(file) << file->body;
}

// Probes of every route attempt run side by side on the one transfer thread.
TEST(HttpClient, ManyConcurrentRequestsAllComplete) {
  HttpServer server([](const auto& req) -> Reply {
    return {200, std::string(req.target()), {}, std::chrono::milliseconds(50)};
  });
  auto client = http::default_builder().timeout(std::chrono::seconds(10)).build();
  asio::io_context ioc;
  constexpr int kRequests = 24;
  std::atomic<int> right{0};
  for (int i = 0; i < kRequests; ++i) {
    asio::co_spawn(ioc, [&, i]() -> asio::awaitable<void> {
      auto path = "/r" + std::to_string(i);
      auto r = co_await client->get(server.url(path));
      if (r && r->status == 200 && r->body == path) ++right;
    }, asio::detached);
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < 3; ++t) pool.emplace_back([&] { ioc.run(); });
  for (auto& t : pool) t.join();
  EXPECT_EQ(right.load(), kRequests);
}
