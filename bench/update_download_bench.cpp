// A signed 256 MiB client update staged through update_app_from_url in marnox-headless from
// a release server on loopback HTTP (manifest fetched and verified, artefact streamed,
// hashed and written, then renamed), against libcurl alone fetching the same URL to
// nowhere, in the same run. Prints MB/s of each and their ratio.
#include <curl/curl.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/update_stub.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::run_capture;
using marnox::testsupport::StubReply;
using marnox::testsupport::UpdateStub;

constexpr std::uint64_t kBytes = 256ull * 1024 * 1024;
constexpr int kRounds = 3;

double mb_per_s(std::uint64_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

double curl_alone(const std::string& url) {
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  auto t0 = Clock::now();
  CURLcode rc = curl_easy_perform(c);
  auto d = Clock::now() - t0;
  curl_off_t got = 0;
  curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK || static_cast<std::uint64_t>(got) != kBytes) {
    std::fprintf(stderr, "curl fetch failed: %s\n", curl_easy_strerror(rc));
    return 0;
  }
  return mb_per_s(kBytes, d);
}

}  // namespace

int main() {
  if (marnox::testsupport::testkeys_headless_path().empty()) {
    std::fprintf(stderr, "needs the test-key build of marnox-headless\n");
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UpdateStub stub;
  const fs::path work = fs::temp_directory_path() / ("marnox-update-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path file = work / "marnox-9.0.0.tar.gz";
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> buf(1 << 20);
    for (std::uint64_t off = 0; off < kBytes; off += buf.size()) {
      for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(marnox::testsupport::generated_byte(off + i));
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
  }
  const std::string artifact = run_capture(
      "'" + marnox::testsupport::release_sign_path().string() + "' artifact --key '" +
      marnox::testsupport::test_release_key_path().string() +
      "' --kind app_installer --platform linux-x64-tar --version 9.0.0 --url dl/marnox-9.0.0.tar.gz --file '" +
      file.string() + "'");
  fs::remove(file);
  StubReply manifest;
  manifest.body = json::serialize(json::object{{"version", "9.0.0"}, {"artifacts", json::array{json::parse(artifact)}}});
  stub.script("/rel/manifest.json", manifest);
  StubReply bytes;
  bytes.generated = kBytes;
  bytes.write_chunk = 1 << 20;
  stub.script("/rel/dl/marnox-9.0.0.tar.gz", bytes);

  double best_update = 0, best_curl = 0;
  for (int round = 0; round < kRounds; ++round) {
    HeadlessHost host(HeadlessHost::Options{.executable = marnox::testsupport::testkeys_headless_path()});
    auto t0 = Clock::now();
    auto r = host.call("update_app_from_url", json::object{{"manifestUrl", stub.url() + "/rel/manifest.json"}}, "main",
                       std::chrono::seconds(300));
    auto d = Clock::now() - t0;
    if (!r.ok) {
      std::fprintf(stderr, "update failed: %s\n", r.error.c_str());
      return 1;
    }
    best_update = std::max(best_update, mb_per_s(kBytes, d));
    best_curl = std::max(best_curl, curl_alone(stub.url() + "/rel/dl/marnox-9.0.0.tar.gz"));
  }
  fs::remove_all(work);
  std::printf("update_app_from_url, 256 MiB signed artefact (fetch, verify, hash, write): %.1f MB/s\n", best_update);
  std::printf("libcurl alone, same URL to nowhere (same server, same run): %.1f MB/s\n", best_curl);
  std::printf("ratio update / libcurl: %.2f\n", best_update / best_curl);
  return 0;
}
