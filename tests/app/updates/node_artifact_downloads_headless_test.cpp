// Client installers fetched from the simulated node through the whole back end: the offer
// refused before anything is written, the node-link stream with its faults (gaps, overlaps,
// early and late ends, wrong digest, another artefact, the node's own error, nothing
// pending), and loopback HTTP with the node token, resume, statuses, cuts and one download
// at a time per file. Signed cases need the test build's release key
// (node_signing.hpp); the refusals run on every build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/json.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/testsupport/elsewhere.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/private_network.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "node_signing.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::HttpPlan;
using marnox::testsupport::StreamFault;
using marnox::testsupport::StreamPlan;
using marnox::testsupport::TestReleaseSigner;

namespace node_artifact_downloads_headless_test {
namespace {

// The headless host runs from the build tree, as an unpacked tarball would.
constexpr const char* kPlatform = "linux-x64-tar";
constexpr const char* kFile = "marnox-1.16.0.tar.gz";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return s;
}

std::shared_ptr<TestReleaseSigner> signer();
// The signed cases run the client that pins the signer's key.
HeadlessHost::Options signing_client() {
  HeadlessHost::Options o;
  if (auto s = signer()) o.executable = s->executable();
  return o;
}

struct Linked : marnox::testsupport::LinkedHost {
  // The download requests are the ones the tests look at (the connect's own requests may
  // still be arriving meanwhile).
  Linked()
      : LinkedHost({.is_request = [](const std::string& type) { return type == "download_client_artifact"; },
                    .host = signing_client(),
                    .connect = Await::Connected}) {}
  fs::path dir() const { return host.cache_home() / "dev.quelt.marnox"; }
  json::object args(const protocol::ClientArtifactInfo& a) const {
    return json::object{{"artifact", protocol::to_json_value(a)}};
  }
  json::object http_args(const protocol::ClientArtifactInfo& a, std::string base = "") const {
    if (base.empty()) base = "http://" + node.plain_address() + "/";
    return json::object{{"token", "node-token"}, {"baseUrl", base}, {"artifact", protocol::to_json_value(a)}};
  }
  // `bytes` signed as the release every case downloads, and offered by the node.
  protocol::ClientArtifactInfo offer(const std::string& bytes) {
    auto a = signer()->sign(bytes, kPlatform, "1.16.0", kFile);
    node.updates().offer(a, bytes);
    return a;
  }
};

std::shared_ptr<TestReleaseSigner> signer() {
  static auto s = TestReleaseSigner::from_env();
  return s;
}
#define NEED_SIGNER()                                                                                  \
  if (!signer()) GTEST_SKIP() << "MARNOX_TEST_RELEASE_KEY is not a key this build pins"

// ---- refusals on every build ------------------------------------------------------------

TEST(ArtifactDownloadsHeadless, AnUnsignedOfferIsRefusedBeforeAnythingHappens) {
  Linked l;
  protocol::ClientArtifactInfo a;
  a.kind = protocol::ClientArtifactKind::AppInstaller;
  a.platform = kPlatform;
  a.version = "1.16.0";
  a.sha256 = std::string(64, 'a');
  a.size = 3;
  a.filename = kFile;
  a.signatures = {{"0011223344556677", std::string(128, '0')}};

  for (const char* cmd : {"download_client_artifact_ws", "staged_artifact_path"}) {
    auto r = l.host.call(cmd, l.args(a));
    ASSERT_FALSE(r.ok) << cmd;
    EXPECT_TRUE(r.error.starts_with("Update rejected: the release signature does not verify (")) << r.error;
  }
  auto r = l.host.call("download_client_artifact_http", l.http_args(a));
  EXPECT_TRUE(r.error.starts_with("Update rejected: the release signature does not verify (")) << r.error;
  // The base URL is checked first.
  for (std::string base : {"https://127.0.0.1:9/", "http://192.168.1.20:9178", "http://user@localhost:9178"}) {
    r = l.host.call("download_client_artifact_http", l.http_args(a, base));
    EXPECT_EQ(r.error, "refusing to send the node token to " + base +
                           ": client downloads over HTTP go only to a daemon on this device");
  }
  // A camelCase build date is no key of the record; the wrong JSON type is the reader's.
  r = l.host.call("download_client_artifact_ws", json::parse(R"({"artifact":5})"));
  EXPECT_EQ(r.error, "invalid args `artifact` for command `download_client_artifact_ws`: invalid type: integer `5`, "
                     "expected struct ClientArtifactInfo");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(l.requests().empty());
  EXPECT_TRUE(l.node.updates().http_requests().empty());
  EXPECT_FALSE(fs::exists(l.dir() / (std::string(kFile) + ".partial")));
}

TEST(ArtifactDownloadsHeadless, AChunkWhileNothingIsPendingIsDropped) {
  Linked l;
  l.node.push_text(R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"linux-x64-tar","version":"1","sha256":"s","filename":"f","total_size":3,"offset":0,"data":"YWJj","last":true})");
  l.node.push_text(R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"linux-x64-tar","version":"1","sha256":"s","filename":"f","total_size":3,"offset":4096,"data":"","last":false})");
  // The node's error always reaches the user interface, pending or not.
  l.node.push_text(R"({"type":"client_artifact_error","kind":"app_installer","platform":"linux-x64-tar","message":"gone"})");
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-error"));
  EXPECT_EQ(l.events_named("kolm:client-artifact-error").back().payload,
            json::parse(R"({"kind":"app_installer","platform":"linux-x64-tar","message":"gone"})"));
  EXPECT_EQ(l.host.count_events("kolm:client-artifact-progress"), 0u);
  EXPECT_EQ(l.host.count_events("kolm:client-artifact"), 0u);
  EXPECT_FALSE(fs::exists(l.dir() / "f.partial"));
  // Only a stream's first chunk is worth a warning.
  l.host.close_stdin();
  l.host.wait_exit();
  std::string log;
  for (const auto& e : fs::recursive_directory_iterator(l.host.log_dir()))
    if (e.is_regular_file()) log += slurp(e.path());
  EXPECT_NE(log.find("dropping a client artifact stream no verified download asked for"), std::string::npos) << log;
}

// ---- over the node link -----------------------------------------------------------------

TEST(ArtifactDownloadsHeadless, StreamedOverTheLink) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = pattern(10000);
  auto a = l.offer(bytes);
  l.node.updates().set_stream_plan(StreamPlan{4096});
  auto r = l.host.call("download_client_artifact_ws", l.args(a));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact"));
  EXPECT_EQ(l.requests(), std::vector<std::string>{R"({"type":"download_client_artifact","kind":"app_installer","platform":"linux-x64-tar"})"});
  const auto progress = l.events_named("kolm:client-artifact-progress");
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].payload, json::parse(R"({"kind":"app_installer","filename":")" + std::string(kFile) +
                                             R"(","offset":4096,"total_size":10000})"));
  EXPECT_EQ(progress[1].payload.at("offset"), json::value(8192));
  const fs::path final_path = l.dir() / kFile;
  EXPECT_EQ(l.events_named("kolm:client-artifact").back().payload,
            json::parse(R"({"kind":"app_installer","sha256":")" + a.sha256 + R"(","filename":")" + kFile +
                        R"(","path":")" + final_path.string() + R"("})"));
  EXPECT_EQ(slurp(final_path), bytes);
  EXPECT_FALSE(fs::exists(l.dir() / (std::string(kFile) + ".partial")));
  auto staged = l.host.call("staged_artifact_path", l.args(a));
  ASSERT_TRUE(staged.ok) << staged.error;
  EXPECT_EQ(staged.value, json::value(final_path.string()));
}

// Other programs write the artefact folder (the user's downloads) too. A link planted at the
// partial name is replaced by the download, over the link and over HTTP, and its target is
// neither written nor taken for the start of a download to resume.
TEST(ArtifactDownloadsHeadless, APlantedLinkAtThePartialNameIsReplacedNotWrittenThrough) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = pattern(10000);
  auto a = l.offer(bytes);
  const fs::path partial = l.dir() / (std::string(kFile) + ".partial");
  const fs::path final_path = l.dir() / kFile;
  const fs::path victim = l.host.home() / "victim";
  auto plant = [&](const std::string& victim_bytes) {
    put(victim, victim_bytes);
    fs::remove(final_path);
    fs::create_directories(l.dir());
    fs::create_symlink(victim, partial);
  };

  plant("theirs");
  l.node.updates().set_stream_plan(StreamPlan{4096});
  ASSERT_TRUE(l.host.call("download_client_artifact_ws", l.args(a)).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact"));
  EXPECT_EQ(l.host.count_events("kolm:client-artifact-error"), 0u);
  EXPECT_TRUE(slurp(victim) == "theirs") << "the link's target was written";
  EXPECT_TRUE(slurp(final_path) == bytes);
  EXPECT_FALSE(fs::is_symlink(final_path));
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));

  // The target holds the first part of the artefact, as a partial file of ours would.
  for (const std::string& start : {std::string("theirs"), bytes.substr(0, 3000)}) {
    plant(start);
    auto r = l.host.call("download_client_artifact_http", l.http_args(a));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(slurp(victim) == start) << "the link's target was written";
    EXPECT_TRUE(slurp(final_path) == bytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
    EXPECT_FALSE(l.node.updates().http_requests().back().range) << "resumed from the link's target";
  }
}

TEST(ArtifactDownloadsHeadless, StreamFaultsEndTheDownloadWithOneError) {
  NEED_SIGNER();
  const std::string f = kFile;
  const std::pair<StreamFault, std::string> cases[] = {
      {StreamFault::Gap, "Update rejected: " + f + " chunk at offset 8192 where 4096 was expected"},
      {StreamFault::Overlap, "Update rejected: " + f + " chunk at offset 4096 where 8192 was expected"},
      {StreamFault::EarlyLast, "Update rejected: " + f + " ended at 4096 of its signed 10000 bytes"},
      {StreamFault::TooLong, "Update rejected: " + f + " is larger than its signed size of 10000 bytes"},
      {StreamFault::WrongBytes, "Update rejected: " + f + " does not match its signed SHA-256 - download it again"},
      {StreamFault::OtherArtifact, "Update rejected: the daemon streamed a different artifact than the signed " + f},
      {StreamFault::Error, "artifact not available"},
  };
  Linked l;
  const std::string bytes = pattern(10000);
  auto a = l.offer(bytes);
  std::size_t errors = 0;
  for (const auto& [fault, want] : cases) {
    l.node.updates().set_stream_plan(StreamPlan{4096, fault});
    auto r = l.host.call("download_client_artifact_ws", l.args(a));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-error", ++errors)) << want;
    std::this_thread::sleep_for(150ms);  // whatever else the stream carries is dropped
    EXPECT_EQ(l.host.count_events("kolm:client-artifact-error"), errors) << want;
    EXPECT_EQ(l.events_named("kolm:client-artifact-error").back().payload,
              json::parse(json::serialize(json::object{{"kind", "app_installer"}, {"platform", kPlatform}, {"message", want}})));
    if (fault != StreamFault::Error) {
      EXPECT_FALSE(fs::exists(l.dir() / (f + ".partial"))) << want;
    }
  }
  EXPECT_EQ(l.host.count_events("kolm:client-artifact"), 0u);
  EXPECT_FALSE(fs::exists(l.dir() / f));
}

TEST(ArtifactDownloadsHeadless, AnErrorForAnotherPlatformLeavesTheDownloadPending) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = pattern(100);
  auto a = l.offer(bytes);
  l.node.updates().set_stream_plan(StreamPlan{4096, StreamFault::Silence});
  ASSERT_TRUE(l.host.call("download_client_artifact_ws", l.args(a)).ok);
  ASSERT_TRUE(l.node.wait_for_type("download_client_artifact"));
  l.node.push_text(R"({"type":"client_artifact_error","kind":"app_installer","platform":"linux-x64","message":"other"})");
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-error"));
  // Still pending: a matching chunk completes it.
  protocol::server::ClientArtifactChunk c{a.kind, a.platform, a.version, a.sha256, a.filename, a.size, 0, {}, true};
  c.data.bytes.assign(bytes.begin(), bytes.end());
  l.node.push(protocol::ServerMessage(c));
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact"));
  fs::remove(l.dir() / kFile);  // else the next request finds it finished
  // A matching error empties the slot: the same chunk again is dropped.
  ASSERT_TRUE(l.host.call("download_client_artifact_ws", l.args(a)).ok);
  l.node.push_text(R"({"type":"client_artifact_error","kind":"app_installer","platform":"linux-x64-tar","message":"stop"})");
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-error", 2));
  l.node.push(protocol::ServerMessage(c));
  l.node.push_text(R"({"type":"client_artifact_error","kind":"cli","platform":"x","message":"fence"})");
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact-error", 3));
  EXPECT_EQ(l.host.count_events("kolm:client-artifact"), 1u);
}

TEST(ArtifactDownloadsHeadless, OlderOrForeignOffersAreRefused) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = "abc";
  struct Case {
    protocol::ClientArtifactInfo a;
    std::string want;
  };
  const Case cases[] = {
      {signer()->sign(bytes, kPlatform, "1.15.5", "old.tar.gz"),
       "refusing to install Marnox v1.15.5: older than the running v1.15.6"},
      {signer()->sign(bytes, "linux-x64-deb", "1.16.0", "m.deb"),
       "Update rejected: m.deb is built for linux-x64-deb, this app runs as linux-x64-tar"},
      {signer()->sign(bytes, kPlatform, "1.16.0", "m-cli", protocol::ClientArtifactKind::Cli),
       "Update rejected: m-cli is a cli artifact, this app installs app_installer"},
  };
  for (const auto& c : cases) {
    auto r = l.host.call("download_client_artifact_ws", l.args(c.a));
    EXPECT_EQ(r.error, c.want);
  }
  // Reinstalling the running release is allowed.
  auto same = signer()->sign(bytes, kPlatform, "1.15.6", "same.tar.gz");
  EXPECT_TRUE(l.host.call("download_client_artifact_ws", l.args(same)).ok);
}

// ---- over loopback HTTP -----------------------------------------------------------------

TEST(ArtifactDownloadsHeadless, OverHttpWithTheNodeTokenAndProgress) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = pattern(2500000);
  auto a = l.offer(bytes);
  auto r = l.host.call("download_client_artifact_http", l.http_args(a), "main", 30s);
  ASSERT_TRUE(r.ok) << r.error;
  const fs::path final_path = l.dir() / kFile;
  EXPECT_EQ(r.value, json::value(final_path.string()));
  EXPECT_EQ(slurp(final_path), bytes);
  const auto seen = l.node.updates().http_requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/clients/app_installer/linux-x64-tar");
  EXPECT_EQ(seen[0].authorization, "Bearer node-token");
  EXPECT_FALSE(seen[0].range);
  const auto progress = l.events_named("kolm:client-artifact-progress");
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.back().payload, json::parse(R"({"offset":2500000,"total_size":2500000})"));
  EXPECT_GT(progress[0].payload.at("offset").to_number<std::uint64_t>(), 999999u);
  EXPECT_LT(progress[0].payload.at("offset").to_number<std::uint64_t>(), 2000000u);
  // The finished file answers at once, without a request.
  r = l.host.call("download_client_artifact_http", l.http_args(a));
  EXPECT_EQ(r.value, json::value(final_path.string()));
  EXPECT_EQ(l.node.updates().http_requests().size(), 1u);
}

TEST(ArtifactDownloadsHeadless, HttpResumesFromThePartialFile) {
  NEED_SIGNER();
  const std::string bytes = pattern(10000);
  for (bool honour : {true, false}) {
    Linked l;
    auto a = l.offer(bytes);
    l.node.updates().set_http_plan(HttpPlan{std::nullopt, "", honour});
    const fs::path partial = l.dir() / (std::string(kFile) + ".partial");
    // The first part as an earlier attempt left it (a 200 must not be appended to it).
    put(partial, honour ? bytes.substr(0, 3000) : std::string(3000, 'x'));
    auto r = l.host.call("download_client_artifact_http", l.http_args(a));
    ASSERT_TRUE(r.ok) << honour << ": " << r.error;
    EXPECT_EQ(slurp(l.dir() / kFile), bytes);
    const auto seen = l.node.updates().http_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].range, "bytes=3000-");
  }
}

TEST(ArtifactDownloadsHeadless, HttpFailuresKeepOrRemoveThePartialFile) {
  NEED_SIGNER();
  const std::string bytes = pattern(10000);
  const std::string f = kFile;
  struct Case {
    HttpPlan plan;
    std::string want;
    bool partial_kept;
  };
  HttpPlan cut;
  cut.cut_after = 4000;
  HttpPlan extra;
  extra.extra_byte = true;
  HttpPlan missing;
  missing.status = 404;
  HttpPlan redirect;
  redirect.redirect_to = "http://127.0.0.1:9/elsewhere";
  HttpPlan ended = cut;
  ended.no_length = true;
  HttpPlan wrong;
  wrong.wrong_last_byte = true;
  const Case cases[] = {
      {cut, "read chunk failed: partial message", true},
      {extra, "Update rejected: " + f + " is larger than its signed size of 10000 bytes", false},
      // Resumed at the 1000 bytes already there.
      {ended, "Update rejected: " + f + " is 5000 bytes, not its signed size of 10000 bytes", false},
      {wrong, "Update rejected: " + f + " does not match its signed SHA-256 - download it again", false},
      {missing, "http 404 Not Found: no such artifact", true},
      // The token's request follows no redirect.
      {redirect, "http 302 Found: ", true},
  };
  for (const auto& c : cases) {
    Linked l;
    auto a = l.offer(bytes);
    l.node.updates().set_http_plan(c.plan);
    const fs::path partial = l.dir() / (f + ".partial");
    put(partial, bytes.substr(0, 1000));
    auto r = l.host.call("download_client_artifact_http", l.http_args(a));
    ASSERT_FALSE(r.ok) << c.want;
    EXPECT_EQ(r.error, c.want);
    EXPECT_EQ(fs::exists(partial), c.partial_kept) << c.want;
    EXPECT_FALSE(fs::exists(l.dir() / f));
    EXPECT_EQ(l.node.updates().http_requests().size(), 1u) << c.want;
  }
}

TEST(ArtifactDownloadsHeadless, OneDownloadAtATimePerFile) {
  NEED_SIGNER();
  Linked l;
  const std::string bytes = pattern(3000000);
  auto a = l.offer(bytes);
  const long first = l.host.send("download_client_artifact_http", l.http_args(a));
  const long second = l.host.send("download_client_artifact_http", l.http_args(a));
  auto r1 = l.host.wait_answer(first, 30s);
  auto r2 = l.host.wait_answer(second, 30s);
  ASSERT_TRUE(r1.ok) << r1.error;
  ASSERT_TRUE(r2.ok) << r2.error;
  EXPECT_EQ(r1.value, r2.value);
  // The second waited and found the finished file: one request, no shared partial file.
  EXPECT_EQ(l.node.updates().http_requests().size(), 1u);
  EXPECT_EQ(slurp(l.dir() / kFile), bytes);
  // A stream asked for while the file is finished reports it without asking the node.
  ASSERT_TRUE(l.host.call("download_client_artifact_ws", l.args(a)).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:client-artifact"));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(l.requests().empty());
}
// "localhost" counts as this device, but a lookup may give other hosts for it: the request
// that carries the node token in the clear goes only to this device's addresses among them.
TEST(ArtifactDownloadsHeadless, HttpGoesOnlyToThisDevice) {
  NEED_SIGNER();
  MARNOX_IN_PRIVATE_NETWORK(marnox::testnet::kLanWithOwnHosts);
  const std::string bytes = pattern(5000);
  for (const auto& c : marnox::testnet::kLocalhostElsewhere) {
    SCOPED_TRACE(c.what);
    // The link itself goes to the node's address; only the download names "localhost".
    std::ofstream("/etc/hosts", std::ios::trunc) << "127.0.0.1 localhost\n";
    Linked l;
    auto a = l.offer(bytes);
    const std::string address = l.node.plain_address();
    const std::string port = address.substr(address.rfind(':') + 1);
    marnox::testnet::Elsewhere other("192.168.77.1", static_cast<std::uint16_t>(std::stoi(port)));
    std::ofstream("/etc/hosts", std::ios::trunc) << c.hosts;
    auto r = l.host.call("download_client_artifact_http", l.http_args(a, "http://localhost:" + port + "/"));
    EXPECT_EQ(r.ok, c.reaches_this_device) << r.error;
    if (!c.reaches_this_device) {
      EXPECT_TRUE(r.error.starts_with("http request failed: ")) << r.error;
    }
    EXPECT_EQ(other.connections(), 0) << "the node token went to another host";
    EXPECT_EQ(l.node.updates().http_requests().size(), c.reaches_this_device ? 1u : 0u);
  }
}

}  // namespace

}  // namespace node_artifact_downloads_headless_test
