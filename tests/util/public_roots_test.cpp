// The roots trusted for public HTTPS are the set compiled in at build time: a server whose
// certificate comes from a private CA is refused, also when that CA has been added to the
// operating system's bundle.
#include "marnox/util/public_roots.hpp"

#include <curl/curl.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "marnox/testsupport/child_process.hpp"
#include "marnox/util/http.hpp"
#include "tls_test_util.hpp"

namespace asio = boost::asio;
namespace http = marnox::util::http;
namespace fs = std::filesystem;
using testutil::await;

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool sh_ok(const std::string& cmd) { return marnox::testsupport::run_shell(cmd + " >/dev/null 2>&1").ok(); }

// A private CA, a localhost certificate it signed, and gnutls-serv answering HTTPS with it.
class PrivateCaServer {
 public:
  PrivateCaServer() : dir_(fs::temp_directory_path() / ("private-ca-" + std::to_string(::getpid()))) {
    if (!sh_ok("command -v gnutls-serv") || !sh_ok("command -v certtool")) return;
    fs::create_directories(dir_);
    std::ofstream(dir_ / "ca.cfg") << "cn = Marnox Test Private Root\nca\ncert_signing_key\nexpiration_days = 2\n";
    std::ofstream(dir_ / "srv.cfg") << "cn = localhost\ndns_name = localhost\nexpiration_days = 2\n"
                                       "tls_www_server\nsigning_key\nencryption_key\n";
    const std::string d = dir_.string();
    if (!sh_ok("certtool --generate-privkey --key-type=ed25519 --outfile " + d + "/ca.key") ||
        !sh_ok("certtool --generate-self-signed --load-privkey " + d + "/ca.key --template " + d + "/ca.cfg --outfile " +
             d + "/ca.pem") ||
        !sh_ok("certtool --generate-privkey --key-type=ed25519 --outfile " + d + "/srv.key") ||
        !sh_ok("certtool --generate-certificate --load-privkey " + d + "/srv.key --load-ca-certificate " + d +
             "/ca.pem --load-ca-privkey " + d + "/ca.key --template " + d + "/srv.cfg --outfile " + d + "/srv.pem"))
      return;
    port_ = testutil::free_port();
    serv_.emplace(std::vector<std::string>{"gnutls-serv", "--http", "--port=" + std::to_string(port_),
                                           "--x509keyfile=" + d + "/srv.key", "--x509certfile=" + d + "/srv.pem"});
    ready_ = testutil::wait_for_port(port_);
  }
  ~PrivateCaServer() {
    serv_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  std::string url() const { return "https://localhost:" + std::to_string(port_) + "/"; }
  fs::path ca() const { return dir_ / "ca.pem"; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::uint16_t port_ = 0;
  std::optional<testutil::Child> serv_;
  bool ready_ = false;
};

void expect_refused(const http::ClientBuilder& builder, const std::string& url, const char* what) {
  auto client = builder.build();
  ASSERT_TRUE(client.has_value()) << client.error();
  auto r = await(client->get(url));
  ASSERT_FALSE(r.has_value()) << what << " reached the private server";
  EXPECT_EQ(r.error().kind, http::Error::Kind::Tls) << what << ": " << r.error().message;
}

TEST(PublicRoots, CompiledSetIsNonEmptyAndParses) {
  const auto pem = marnox::util::public_roots::pem();
  ASSERT_GT(marnox::util::public_roots::count(), 100u);
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                      static_cast<unsigned>(pem.size())};
  gnutls_x509_crt_t* certs = nullptr;
  unsigned n = 0;
  ASSERT_EQ(gnutls_x509_crt_list_import2(&certs, &n, &data, GNUTLS_X509_FMT_PEM, 0), GNUTLS_E_SUCCESS);
  EXPECT_EQ(n, marnox::util::public_roots::count());
  unsigned self_signed_cas = 0;
  for (unsigned i = 0; i < n; ++i) {
    unsigned critical = 0;
    self_signed_cas += gnutls_x509_crt_get_ca_status(certs[i], &critical) > 0 &&
                       gnutls_x509_crt_check_issuer(certs[i], certs[i]) != 0;
    gnutls_x509_crt_deinit(certs[i]);
  }
  gnutls_free(certs);
  EXPECT_EQ(self_signed_cas, n) << "every entry is a self-issued CA certificate";
}

TEST(PublicRoots, PrivateCaServerIsRefusedUnlessItsRootIsGiven) {
  PrivateCaServer server;
  if (!server.ready()) GTEST_SKIP() << "gnutls-bin missing";
  expect_refused(http::client_builder().timeout(std::chrono::seconds(5)), server.url(), "client_builder");
  expect_refused(http::default_builder().timeout(std::chrono::seconds(5)), server.url(), "default_builder");
  auto own = http::client_builder().trusted_roots_pem(slurp(server.ca())).timeout(std::chrono::seconds(5)).build();
  ASSERT_TRUE(own.has_value()) << own.error();
  auto r = await(own->get(server.url()));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 200);
}

// The half of the next test that runs in a private mount namespace, where the system
// bundle has the private root added; that test starts it.
TEST(PublicRoots, DISABLED_SystemBundleSide) {
  const char* url = std::getenv("MARNOX_TEST_PRIVATE_CA_URL");
  if (!url) GTEST_SKIP() << "runs inside PublicRoots.ARootAddedToTheSystemBundleIsNotTrusted";
  // A client left to libcurl's defaults trusts the root, so the bundle really has it.
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, 5L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
  const CURLcode rc = curl_easy_perform(e);
  curl_easy_cleanup(e);
  ASSERT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  expect_refused(http::client_builder().timeout(std::chrono::seconds(5)), url, "client_builder");
  expect_refused(http::default_builder().timeout(std::chrono::seconds(5)), url, "default_builder");
}

TEST(PublicRoots, ARootAddedToTheSystemBundleIsNotTrusted) {
  if (!fs::exists(kSystemBundle)) GTEST_SKIP() << kSystemBundle << " missing";
  if (!sh_ok("unshare -m true")) GTEST_SKIP() << "no private mount namespace here";
  PrivateCaServer server;
  if (!server.ready()) GTEST_SKIP() << "gnutls-bin missing";
  const fs::path bundle = server.dir() / "system-bundle.crt";
  std::ofstream(bundle) << slurp(kSystemBundle) << slurp(server.ca());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The run of one case must not inherit a shard's selection, or it may select nothing.
  const std::string cmd = "MARNOX_TEST_PRIVATE_CA_URL='" + server.url() + "' env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX unshare -m sh -c 'mount --bind \"$0\" " +
                          kSystemBundle + " && exec \"$1\" --gtest_also_run_disabled_tests --gtest_filter=PublicRoots.DISABLED_SystemBundleSide' '" +
                          bundle.string() + "' '" + self + "' 2>&1";
  const auto run = marnox::testsupport::run_shell(cmd);
  const std::string& out = run.output;
  EXPECT_TRUE(run.ok()) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

}  // namespace
