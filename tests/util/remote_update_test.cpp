// Update downloads against a release server on loopback HTTP: the URL policy, redirects
// hop by hop, the bearer on the manifest's origin only, the manifest cap, and artefacts
// streamed to disk with their size and digest held to the signed statement.
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <spdlog/sinks/ostream_sink.h>
#include "marnox/util/log.hpp"

#include "marnox/base/hex.hpp"
#include "marnox/testsupport/failing_sync.hpp"
#include "marnox/testsupport/update_stub.hpp"
#include "marnox/util/remote_update.hpp"
#include "marnox/util/web_url.hpp"

namespace marnox::util::remote_update {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using protocol::RemoteArtifact;
using release_signing::PinnedKey;
using testsupport::StubReply;
using testsupport::UpdateStub;

template <class T>
T run(asio::awaitable<T> a) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(a)); }, asio::detached);
  io.run();
  return std::move(*out);
}

class Signer {
 public:
  Signer() {
    gnutls_privkey_init(&key_);
    gnutls_privkey_generate2(key_, GNUTLS_PK_EDDSA_ED25519, 256, 0, nullptr, 0);
    gnutls_pubkey_t pub;
    gnutls_pubkey_init(&pub);
    gnutls_pubkey_import_privkey(pub, key_, 0, 0);
    gnutls_datum_t x{};
    gnutls_pubkey_export_ecc_raw(pub, nullptr, &x, nullptr);
    std::copy(x.data, x.data + 32, pub_.begin());
    gnutls_free(x.data);
    gnutls_pubkey_deinit(pub);
  }
  ~Signer() { gnutls_privkey_deinit(key_); }
  Expected<std::vector<PinnedKey>> keys() const {
    return std::vector<PinnedKey>{{release_signing::key_id_for(pub_), pub_, release_signing::KeyRole::Current}};
  }
  RemoteArtifact sign(RemoteArtifact a) const {
    auto text = *release_signing::artifact_statement(a);
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned>(text.size())};
    gnutls_datum_t sig{};
    gnutls_privkey_sign_data2(key_, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig);
    a.signatures.push_back({release_signing::key_id_for(pub_),
                            base::hex::encode(std::span<const std::uint8_t>(sig.data, sig.size))});
    gnutls_free(sig.data);
    return a;
  }

 private:
  gnutls_privkey_t key_{};
  std::array<std::uint8_t, 32> pub_{};
};

RemoteArtifact installer(std::uint64_t size, std::string url = "Marnox_1.16.0_amd64.AppImage") {
  RemoteArtifact a;
  a.kind = protocol::RemoteArtifactKind::AppInstaller;
  a.platform = "linux-x64";
  a.version = "1.16.0";
  a.filename = "Marnox_1.16.0_amd64.AppImage";
  a.sha256 = testsupport::generated_sha256(size);
  a.size = size;
  a.url = std::move(url);
  return a;
}

std::string manifest_json(const std::vector<RemoteArtifact>& arts) {
  protocol::RemoteUpdateManifest m{"1.16.0", "", arts};
  return protocol::to_json(m);
}

class TempDir {
 public:
  TempDir() : p_(fs::temp_directory_path() / fmt::format("marnox-ru-{}-{}", ::getpid(), counter()++)) {
    fs::create_directories(p_);
  }
  ~TempDir() { fs::remove_all(p_); }
  const fs::path& path() const { return p_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path p_;
};

TEST(UpdateUrlPolicy, SchemesAndLoopbackHosts) {
  struct Case {
    std::string url;
    std::string error;  // empty: allowed
  } cases[] = {
      {"https://updates.example/m.json", ""},
      {"http://localhost:8080/m.json", ""},
      {"http://LocalHost/m.json", ""},
      {"http://127.0.0.2/m.json", ""},
      {"http://[::1]:9/m.json", ""},
      {"http://10.0.0.1/m.json",
       "refusing plain-http update URL http://10.0.0.1/m.json: use https (plain http is allowed only for a loopback "
       "host)"},
      {"http://updates.example/m.json",
       "refusing plain-http update URL http://updates.example/m.json: use https (plain http is allowed only for a "
       "loopback host)"},
      {"http://[::ffff:127.0.0.1]/m.json",
       "refusing plain-http update URL http://[::ffff:127.0.0.1]/m.json: use https (plain http is allowed only for a "
       "loopback host)"},
      {"HTTP://10.0.0.1:80",
       "refusing plain-http update URL http://10.0.0.1/: use https (plain http is allowed only "
       "for a loopback host)"},
      {"ftp://updates.example/m.json",
       "refusing update URL ftp://updates.example/m.json: unsupported scheme \"ftp\", use https"},
      {"not a url", "invalid update URL \"not a url\": relative URL without a base"},
      // A password in the URL is the user's: never shown back.
      {"http://u:s3cret@10.0.0.1/m.json",
       "refusing plain-http update URL http://u:***@10.0.0.1/m.json: use https (plain http is allowed only for a "
       "loopback host)"},
  };
  for (const auto& c : cases) {
    auto r = ensure_update_url_allowed(c.url);
    if (c.error.empty())
      EXPECT_TRUE(r) << c.url << ": " << (r ? "" : r.error());
    else
      EXPECT_EQ(r ? std::string("allowed") : r.error(), c.error) << c.url;
  }
}

// A host is read as the WHATWG URL Standard reads it, which is what the HTTP client
// connects to: Boost.URL's grammar alone takes "127.1" and "0x7f.0.0.1" for names, and so
// would refuse a loopback address, or take a name for one.
TEST(UpdateUrlPolicy, HostsAsTheUrlStandardReadsThem) {
  struct Case {
    const char* host;
    const char* reads_as;  // "v4 a.b.c.d", "name n", "v6", or the reason the URL is none
    bool loopback;         // plain http to it is allowed
  } cases[] = {
      {"127.0.0.1", "v4 127.0.0.1", true},
      {"127.1", "v4 127.0.0.1", true},
      {"0x7f.0.0.1", "v4 127.0.0.1", true},
      {"0177.0.0.1", "v4 127.0.0.1", true},
      {"2130706433", "v4 127.0.0.1", true},
      {"127.0.0.0x1", "v4 127.0.0.1", true},
      {"127.0.0.1.", "v4 127.0.0.1", true},
      {"%31%32%37.0.0.1", "v4 127.0.0.1", true},
      {"0x80.0.0.1", "v4 128.0.0.1", false},
      {"0xffffffff", "v4 255.255.255.255", false},
      {"127.0.0.1.example.com", "name 127.0.0.1.example.com", false},
      {"127.0.0.1.example.com:81", "name 127.0.0.1.example.com", false},
      {"localhost", "name localhost", true},
      {"LocalHost", "name localhost", true},
      {"%6C%6Fcalhost", "name localhost", true},
      {"localhost.", "name localhost.", false},
      {"localhost.example", "name localhost.example", false},
      {"[::1]", "v6", true},
      {"[0:0:0:0:0:0:0:1]", "v6", true},
      {"[::ffff:127.0.0.1]", "v6", false},
      {"127.0.0.256", "invalid IPv4 address", false},
      {"4294967296", "invalid IPv4 address", false},
      {"1.2.3.4.5", "invalid IPv4 address", false},
      {"127..1", "invalid IPv4 address", false},
      {"09.0.0.1", "invalid IPv4 address", false},
      {"foo.127", "invalid IPv4 address", false},
      {"example.0x", "invalid IPv4 address", false},
      {"a%2Fb", "invalid domain character", false},
      {"127.0.0.1:80evil.com", "invalid port number", false},
      {"[::1]x", "invalid IPv6 address", false},
  };
  for (const auto& c : cases) {
    const std::string url = std::string("http://") + c.host + "/m.json";
    std::string got;
    if (auto parsed = web_url::parse(url); !parsed) {
      got = parsed.error();
    } else {
      auto h = web_url::host_of(*parsed);
      ASSERT_TRUE(h) << c.host << ": " << h.error();
      if (h->kind == web_url::Host::Kind::Ipv4)
        got = fmt::format("v4 {}.{}.{}.{}", h->ipv4 >> 24, (h->ipv4 >> 16) & 255, (h->ipv4 >> 8) & 255, h->ipv4 & 255);
      else if (h->kind == web_url::Host::Kind::Domain)
        got = "name " + h->domain;
      else
        got = "v6";
    }
    EXPECT_EQ(got, c.reads_as) << c.host;
    auto allowed = ensure_update_url_allowed(url);
    EXPECT_EQ(allowed.has_value(), c.loopback) << c.host << ": " << (allowed ? "allowed" : allowed.error());
  }
  // Boost.URL alone ends the host at the address it begins with, and reads the rest of the
  // host and the port as the path: a plain-http URL to that name was taken for 127.0.0.1.
  struct Split {
    const char* text;
    const char* port;
  } splits[] = {{"http://127.0.0.1.example.com:81/x", "81"}, {"//127.0.0.1.example.com/x", ""}};
  for (const auto& c : splits) {
    auto u = c.text[0] == '/' ? web_url::parse_reference(c.text) : web_url::parse(c.text);
    ASSERT_TRUE(u) << c.text << ": " << u.error();
    EXPECT_EQ(u->encoded_host(), "127.0.0.1.example.com") << c.text;
    EXPECT_EQ(u->port(), c.port) << c.text;
    EXPECT_EQ(u->encoded_path(), "/x") << c.text;
  }
  EXPECT_EQ(web_url::parse("http://127.0.0.1.example.com:99999/").error(), "invalid port number");
  EXPECT_EQ(ensure_update_url_allowed("http://127.0.0.1.example.com:81/m.json").error(),
            "refusing plain-http update URL http://127.0.0.1.example.com:81/m.json: use https (plain http is allowed "
            "only for a loopback host)");
  // The URL shown, and fetched, names the address itself.
  EXPECT_EQ(ensure_update_url_allowed("http://0x7f.1/m.json").value().buffer(), "http://127.0.0.1/m.json");
  EXPECT_EQ(ensure_update_url_allowed("http://0x80.1/m.json").error(),
            "refusing plain-http update URL http://128.0.0.1/m.json: use https (plain http is allowed only for a "
            "loopback host)");
  EXPECT_EQ(ensure_update_url_allowed("http://127.0.0.256/m.json").error(),
            "invalid update URL \"http://127.0.0.256/m.json\": invalid IPv4 address");
}

TEST(UpdateUrlPolicy, RelativeArtifactUrlsJoinAsText) {
  struct Case {
    std::string manifest, artifact, want;
  } cases[] = {
      {"https://u.example/dir/m.json", "a.AppImage", "https://u.example/dir/a.AppImage"},
      {"https://u.example/dir/m.json", "https://cdn.example/a", "https://cdn.example/a"},
      {"https://u.example/dir/m.json", "../x/a", "https://u.example/dir/../x/a"},
      {"https://u.example/m.json?p=a/b", "a", "https://u.example/m.json?p=a/a"},
      {"m.json", "a", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_artifact_url(c.manifest, c.artifact), c.want) << c.artifact;
}

TEST(UpdateHttpRequests, BearerOnlyOnTheManifestsOrigin) {
  auto http = build_client_for(std::string("s3cret"));
  ASSERT_TRUE(http);
  struct Case {
    std::string url;
    bool bearer;
  } cases[] = {
      {"https://u.example/dir/a", true},
      {"https://u.example:443/dir/a", true},
      {"https://U.EXAMPLE/dir/a", true},
      {"https://u.example:8443/dir/a", false},
      {"https://cdn.example/dir/a", false},
      {"http://localhost/a", false},
  };
  for (const auto& c : cases) {
    auto r = http->get(c.url, "https://u.example/dir/m.json");
    ASSERT_TRUE(r) << c.url;
    EXPECT_EQ(r->bearer_token.has_value(), c.bearer) << c.url;
  }
  EXPECT_FALSE(build_client_for(std::nullopt)->get("https://u.example/a", "https://u.example/m")->bearer_token);
  auto bad = build_client_for(std::string("a\nb"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("invalid bearer token (cannot encode as header): ")) << bad.error();
  EXPECT_EQ(update_user_agent(), "marnox-app/1.15.6 (linux-x86_64) marnox-self-update/1.15.6");
}

struct ManifestServer : ::testing::Test {
  Signer signer;
  UpdateStub stub;
  Expected<release_manifest::VerifiedManifest> fetch(const std::string& path,
                                                     std::optional<std::string> token = std::nullopt) {
    auto http = build_client_for(token);
    return run(fetch_manifest_with(*http, stub.url() + path, signer.keys()));
  }
  void serve_manifest(const std::string& path, std::string body) {
    StubReply r;
    r.body = std::move(body);
    stub.script(path, r);
  }
};

TEST_F(ManifestServer, RedirectsUpToTenAreFollowed) {
  serve_manifest("/m.json", manifest_json({signer.sign(installer(10))}));
  for (int i = 0; i < 11; ++i)
    stub.redirect(fmt::format("/r{}", i), i == 0 ? "/m.json" : fmt::format("/r{}", i - 1));
  auto ten = fetch("/r9");
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->version, "1.16.0");
  auto eleven = fetch("/r10");
  ASSERT_FALSE(eleven);
  EXPECT_NE(eleven.error().find("more than 10 redirects"), std::string::npos) << eleven.error();
  EXPECT_TRUE(eleven.error().starts_with("fetching manifest from " + stub.url() + "/r10: ")) << eleven.error();
}

TEST_F(ManifestServer, RedirectToPlainHttpElsewhereIsRefused) {
  stub.redirect("/m.json", "http://10.0.0.1/m.json");
  auto r = fetch("/m.json");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("refusing plain-http update URL http://10.0.0.1/m.json: use https"), std::string::npos)
      << r.error();
}

TEST_F(ManifestServer, BodyCapAndWhatIsNotAManifest) {
  std::string exact = manifest_json({signer.sign(installer(10))});
  exact.resize(kManifestBodyCap, ' ');
  serve_manifest("/exact.json", exact);
  auto ok = fetch("/exact.json");
  EXPECT_TRUE(ok) << (ok ? "" : ok.error());

  StubReply lying;
  lying.body = "{}";
  lying.declared_length = kManifestBodyCap + 1;
  stub.script("/big.json", lying);
  auto big = fetch("/big.json");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), fmt::format("reading manifest body from {}/big.json: response body of 1048577 bytes exceeds "
                                     "the 1048576-byte limit",
                                     stub.url()));

  StubReply endless;
  endless.generated = kManifestBodyCap + 1;
  endless.no_length = true;
  stub.script("/endless.json", endless);
  auto e = fetch("/endless.json");
  ASSERT_FALSE(e);
  EXPECT_TRUE(e.error().ends_with("response body exceeds the 1048576-byte limit")) << e.error();

  serve_manifest("/page.html", "<html><body>Bad gateway</body></html>");
  auto page = fetch("/page.html");
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().starts_with(stub.url() + "/page.html is not a signed Marnox release manifest (first 200 "
                                                    "bytes: \"<html><body>Bad gateway</body></html>\"): "))
      << page.error();

  auto missing = fetch("/nothing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "manifest fetch from " + stub.url() + "/nothing.json failed: HTTP 404 Not Found");
}

// A body that breaks off after a good head is a failure of reading the body, also when the
// 20 s of the whole request run out in it; an error page that breaks off is still its
// status.
TEST_F(ManifestServer, ABodyThatBreaksOffIsReadingTheBody) {
  struct Case {
    std::string name;
    StubReply reply;
    std::string error;  // "{url}" is the manifest's URL, "{ms}" the time curl waited
  };
  StubReply cut;
  cut.generated = 100;
  cut.declared_length = 5000;
  StubReply cut_page;
  cut_page.status = 404;
  cut_page.body = "gone";
  cut_page.declared_length = 100;
  StubReply stalled;
  stalled.generated = 5000;
  stalled.stall_after = 100;
  const std::vector<Case> cases = {
      {"connection cut", cut,
       "reading manifest body from {url}: reading response body: GET {url}: Transferred a partial file (transfer "
       "closed with 4900 bytes remaining to read)"},
      {"error page cut", cut_page, "manifest fetch from {url} failed: HTTP 404 Not Found"},
      {"time-out in the body", stalled,
       "reading manifest body from {url}: reading response body: GET {url}: Timeout was reached (Operation timed out "
       "after {ms} milliseconds with 100 out of 5000 bytes received)"},
  };
  for (const auto& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data()) + ".json";
    stub.script(path, c.reply);
    auto got = fetch(path);
    ASSERT_FALSE(got) << c.name;
    const std::string shown =
        std::regex_replace(got.error(), std::regex("after [0-9]+ milliseconds"), "after {ms} milliseconds");
    std::string want = c.error;
    for (std::size_t at; (at = want.find("{url}")) != std::string::npos;) want.replace(at, 5, stub.url() + path);
    EXPECT_EQ(shown, want) << c.name;
  }
}

// A URL the policy refuses is refused before anything is sent, so its text stands alone;
// only a request that went out is named as a fetch.
TEST_F(ManifestServer, RefusedUrlsAreNotCalledFetches) {
  const std::string port = std::to_string(stub.port());
  const std::string plain = ": use https (plain http is allowed only for a loopback host)";
  struct Case {
    std::string url, error;
  };
  const std::vector<Case> cases = {
      {"http://[::ffff:127.0.0.1]:" + port + "/m.json",
       "refusing plain-http update URL http://[::ffff:127.0.0.1]:" + port + "/m.json" + plain},
      {"http://0.0.0.0:" + port + "/m.json", "refusing plain-http update URL http://0.0.0.0:" + port + "/m.json" + plain},
      {"http://[::]:" + port + "/m.json", "refusing plain-http update URL http://[::]:" + port + "/m.json" + plain},
      {"ftp://127.0.0.1:" + port + "/m.json",
       "refusing update URL ftp://127.0.0.1:" + port + "/m.json: unsupported scheme \"ftp\", use https"},
      {"m.json", "invalid update URL \"m.json\": relative URL without a base"},
      {"/m.json", "invalid update URL \"/m.json\": relative URL without a base"},
  };
  auto http = build_client_for(std::nullopt);
  for (const auto& c : cases) {
    auto r = run(fetch_manifest_with(*http, c.url, signer.keys()));
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(ManifestServer, StatusCodesShowTheirRegisteredPhrase) {
  struct Case {
    int status;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {404, "404 Not Found"},
      {425, "425 Too Early"},
      {503, "503 Service Unavailable"},
      // Known to HTTP libraries, but no registered phrase.
      {499, "499 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {418, "418 <unknown status code>"},
  };
  for (const auto& c : cases) {
    const std::string path = "/s" + std::to_string(c.status) + ".json";
    StubReply r;
    r.status = c.status;
    r.body = "no";
    stub.script(path, r);
    auto got = fetch(path);
    ASSERT_FALSE(got) << c.status;
    EXPECT_EQ(got.error(), "manifest fetch from " + stub.url() + path + " failed: HTTP " + c.shown);
  }
}

// A password in the manifest's URL goes to the server only: the log line of the fetch and
// the error of a failed one show it as "***".
TEST_F(ManifestServer, APasswordInTheUrlIsNeitherLoggedNorShown) {
  StubReply r;
  r.status = 404;
  r.body = "no";
  stub.script("/m.json", r);
  std::ostringstream logged;
  auto logger = spdlog::default_logger();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
  logger->sinks().push_back(sink);
  const auto level = logger->level();
  logger->set_level(spdlog::level::info);
  const std::string with_password = stub.url().insert(std::string_view("http://").size(), "u:s3cret@");
  auto http = build_client_for(std::nullopt);
  auto got = run(fetch_manifest_with(*http, with_password + "/m.json", signer.keys()));
  logger->sinks().pop_back();
  logger->set_level(level);
  ASSERT_FALSE(got);
  const std::string shown = stub.url().insert(std::string_view("http://").size(), "u:***@") + "/m.json";
  EXPECT_EQ(got.error(), "manifest fetch from " + shown + " failed: HTTP 404 Not Found");
  EXPECT_NE(logged.str().find("url=" + shown), std::string::npos) << logged.str();
  EXPECT_EQ(logged.str().find("s3cret"), std::string::npos) << logged.str();
}

TEST_F(ManifestServer, TokenGoesToTheManifestsOriginOnly) {
  // Same server, two origins: 127.0.0.1 and localhost.
  const auto port = std::to_string(stub.port());
  auto near = signer.sign(installer(3000));
  auto far = signer.sign(installer(3000, "http://localhost:" + port + "/far/a"));
  serve_manifest("/dir/m.json", manifest_json({near}));
  StubReply bytes;
  bytes.generated = 3000;
  stub.script("/dir/Marnox_1.16.0_amd64.AppImage", bytes);
  stub.script("/far/a", bytes);
  auto http = build_client_for(std::string("tok"));
  const std::string murl = stub.url() + "/dir/m.json";
  auto m = run(fetch_manifest_with(*http, murl, signer.keys()));
  ASSERT_TRUE(m) << m.error();
  TempDir d;
  auto got = run(download_artifact_to(*http, murl, m->artifacts[0], d.path(), {}));
  ASSERT_TRUE(got) << got.error();
  auto far_verified = release_signing::verify_artifact_with(far, signer.keys());
  ASSERT_TRUE(far_verified);
  fs::remove(*got);
  auto got_far = run(download_artifact_to(*http, murl, *far_verified, d.path(), {}));
  ASSERT_TRUE(got_far) << got_far.error();

  ASSERT_EQ(stub.requests_for("/dir/m.json").size(), 1u);
  EXPECT_EQ(stub.requests_for("/dir/m.json")[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(stub.requests_for("/dir/m.json")[0].header("user-agent"),
            "marnox-app/1.15.6 (linux-x86_64) marnox-self-update/1.15.6");
  EXPECT_EQ(stub.requests_for("/dir/Marnox_1.16.0_amd64.AppImage").at(0).header("authorization"), "Bearer tok");
  EXPECT_EQ(stub.requests_for("/far/a").at(0).header("authorization"), std::nullopt);
}

TEST_F(ManifestServer, BearerIsDroppedWhenARedirectLeavesTheOrigin) {
  serve_manifest("/m.json", manifest_json({signer.sign(installer(10))}));
  stub.redirect("/hop", "http://localhost:" + std::to_string(stub.port()) + "/m.json");
  auto r = fetch("/hop", "tok");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(stub.requests_for("/hop").at(0).header("authorization"), "Bearer tok");
  EXPECT_EQ(stub.requests_for("/m.json").at(0).header("authorization"), std::nullopt);
}

struct Download : ManifestServer {
  TempDir dir;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  Expected<fs::path> download(const RemoteArtifact& a, StubReply reply) {
    stub.script("/" + a.filename, reply);
    auto http = build_client_for(std::nullopt);
    release_signing::VerifiedArtifact v{a, "k"};
    return run(download_artifact_to(*http, stub.url() + "/m.json", v, dir.path(),
                                    [this](std::uint64_t r, std::uint64_t s) { reports.emplace_back(r, s); }));
  }
  fs::path partial(const RemoteArtifact& a) const { return dir.path() / (a.filename + ".partial"); }
};

TEST_F(Download, ProgressStepsAndTheFinishedFile) {
  auto a = installer(2500000);
  StubReply r;
  r.generated = a.size;
  r.write_chunk = 500000;
  auto got = download(a, r);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, dir.path() / a.filename);
  EXPECT_EQ(fs::file_size(*got), a.size);
  EXPECT_FALSE(fs::exists(partial(a)));
  ASSERT_EQ(reports.size(), 3u);
  std::uint64_t last = 0;
  for (auto [received, size] : reports) {
    EXPECT_EQ(size, a.size);
    EXPECT_TRUE(received - last >= kProgressStep || received == a.size) << received;
    last = received;
  }
  EXPECT_EQ(reports.back().first, a.size);

  // A second download replaces the file.
  { std::ofstream(*got) << "old"; }
  ASSERT_TRUE(download(a, r));
  EXPECT_EQ(fs::file_size(*got), a.size);
}

// The finished file is on the disk before it takes its final name, which may replace a
// finished one: a crash after the rename must not leave a cut or empty file there. On a
// disk that cannot make it durable the download fails and the last finished file stays.
TEST_F(Download, AFileThatCannotReachTheDiskIsNotFinished) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto a = installer(4096);
        StubReply r;
        r.generated = a.size;
        { std::ofstream(dir.path() / a.filename) << "an earlier finished file"; }
        if (!testsupport::fail_syncs_from_now()) std::_Exit(2);
        auto got = download(a, r);
        std::string final_file;
        std::getline(std::ifstream(dir.path() / a.filename), final_file);
        std::fprintf(stderr, "outcome: %s; final file: %s; partial file left: %d\n",
                     got ? "finished" : got.error().c_str(), final_file.c_str(), int(fs::exists(partial(a))));
        std::error_code ec;
        fs::remove_all(dir.path(), ec);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "outcome: writing [^ ]*\\.partial: Input/output error; final file: an earlier finished file; "
      "partial file left: 0");
}

// A chunk that cannot be written is our disk's failure, not the server's: it names the
// partial file and no URL.
TEST_F(Download, AChunkThatCannotBeWrittenNamesThePartialFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [this] {
    auto a = installer(4096);
    StubReply r;
    r.generated = a.size;
    stub.script("/" + a.filename, r);
    auto http = build_client_for(std::nullopt);
    // From here files of this process end at 1000 bytes: a write past that fails (EFBIG).
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small{};
    small.rlim_cur = small.rlim_max = 1000;
    if (!http || ::setrlimit(RLIMIT_FSIZE, &small) != 0) std::_Exit(2);
    release_signing::VerifiedArtifact v{a, "k"};
    auto got = run(download_artifact_to(*http, stub.url() + "/m.json", v, dir.path(), {}));
    std::fprintf(stderr, "outcome: %s; partial file left: %d\n", got ? "finished" : got.error().c_str(),
                 int(fs::exists(partial(a))));
    std::error_code ec;
    fs::remove_all(dir.path(), ec);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0),
              "outcome: writing [^ ]*/Marnox_1\\.16\\.0_amd64\\.AppImage\\.partial: File too large; partial file left: 0");
}

// The artefact folder is the user's download folder, which other programs write too: a link
// planted at the partial name is replaced, and its target keeps its bytes.
TEST_F(Download, APlantedLinkAtThePartialNameIsReplaced) {
  auto a = installer(4096);
  StubReply r;
  r.generated = a.size;
  TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  { std::ofstream(victim) << "theirs"; }
  fs::create_symlink(victim, partial(a));
  auto got = download(a, r);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(fs::file_size(victim), 6u);
  EXPECT_EQ(fs::file_size(*got), a.size);
  EXPECT_FALSE(fs::is_symlink(*got));
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial(a))));
}

// A name that is not one plain file name is refused before anything is fetched or written.
TEST_F(Download, OnlyPlainFileNamesAreWritten) {
  const std::string names[] = {"../evil", "a/b", "", ".", "..", "C:evil", "a\\b", std::string("evil\0.AppImage", 14)};
  for (const auto& name : names) {
    auto a = installer(10);
    a.filename = name;
    auto refused = download(a, StubReply{});
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "rejecting artifact filename that is not a plain file name: " + name);
    EXPECT_TRUE(fs::is_empty(dir.path())) << name;
  }
}

TEST_F(Download, WrongBytesLeaveNoPartialFile) {
  auto a = installer(4096);
  struct Case {
    std::string name;
    StubReply reply;
    std::string error;
  };
  StubReply longer;
  longer.generated = 4097;
  StubReply shorter;
  shorter.generated = 4000;
  shorter.no_length = true;
  StubReply other;
  other.body = std::string(4096, 'x');
  StubReply failing;
  failing.status = 500;
  failing.body = "oops";
  StubReply cut;
  cut.generated = 1000;
  cut.declared_length = 4096;
  StubReply cut_page = failing;
  cut_page.declared_length = 100;
  const std::string url = stub.url() + "/" + a.filename;
  Case cases[] = {
      // Refused by us, not a chunk that could not be read: no URL in front.
      {"one byte more", longer, a.filename + " is larger than its signed size of 4096 bytes - refusing"},
      {"connection cut mid-body", cut,
       "reading artifact chunk from " + url + ": GET " + url +
           ": Transferred a partial file (transfer closed with 3096 bytes remaining to read)"},
      // The status failed the download before its body mattered.
      {"an error page cut short", cut_page, "artifact fetch from " + url + " failed: HTTP 500 Internal Server Error"},
      {"cut short", shorter, a.filename + " is 4000 bytes, not its signed size of 4096 bytes"},
      {"other bytes", other,
       "sha256 mismatch for " + a.filename + " (signed " + a.sha256 + ", got " +
           testsupport::sha256_hex(std::string(4096, 'x')) + ")"},
      {"a server error", failing,
       "artifact fetch from " + stub.url() + "/" + a.filename + " failed: HTTP 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    auto got = download(a, c.reply);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(partial(a))) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / a.filename)) << c.name;
  }
  // An artefact URL the policy refuses is not fetched at all.
  auto elsewhere = download(installer(10, "http://10.0.0.1/a.AppImage"), StubReply{});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(),
            "refusing plain-http update URL http://10.0.0.1/a.AppImage: use https (plain http is allowed only for a "
            "loopback host)");
  auto named = installer(10);
  named.filename = "../evil";
  auto refused = download(named, StubReply{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "rejecting artifact filename that is not a plain file name: ../evil");
}

}  // namespace
}  // namespace marnox::util::remote_update
