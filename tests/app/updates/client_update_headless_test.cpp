// Updating the client end to end: marnox-headless pinned to this build's test release key,
// a release server on loopback HTTP, updates signed with the build's own signing tool, a
// pkexec stand-in first on PATH, and re-execution seen through a marker file that the new
// "program" (a shell script) writes with the arguments it was started with.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "marnox/testsupport/fd_lister.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/update_stub.hpp"

namespace client_update_headless_test {
namespace {

using namespace marnox::testsupport::e2e;
using marnox::testsupport::run_capture;
using marnox::testsupport::StubReply;
using marnox::testsupport::UpdateStub;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, const std::string& text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  if (executable) ::chmod(p.c_str(), 0755);
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// A new "program": writes its arguments (one a line) to the marker and ends.
std::string marker_script(const fs::path& marker) {
  return fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > {}\n", quote(marker.string()));
}

bool wait_for(const fs::path& p, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Release {
  std::string kind = "app_installer";
  std::string platform = "linux-x64-tar";
  std::string version = "1.16.0";
  std::string filename;
  std::string content;
};

class ClientUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (marnox::testsupport::testkeys_headless_path().empty()) GTEST_SKIP() << "no test-key build";
    char tmpl[] = "/tmp/marnox-updc-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    work_ = tmpl;
  }
  void TearDown() override {
    host_.reset();
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  void start(std::map<std::string, std::optional<std::string>> env = {}, fs::path exe = {},
             std::vector<std::string> args = {}) {
    HeadlessHost::Options o;
    o.env = std::move(env);
    o.executable = exe.empty() ? marnox::testsupport::testkeys_headless_path() : exe;
    o.args = std::move(args);
    host_ = std::make_unique<HeadlessHost>(std::move(o));
  }
  fs::path artifact_dir() const { return host_->cache_home() / "dev.quelt.marnox"; }

  // Signs the release with the build's key and serves its bytes at /dl/{filename}.
  json::object sign(const Release& r) {
    const fs::path file = work_ / "src" / r.filename;
    write_file(file, r.content);
    std::string out = run_capture(fmt::format(
        "{} artifact --key {} --kind {} --platform {} --version {} --file {} --url {}",
        quote(marnox::testsupport::release_sign_path().string()), quote(marnox::testsupport::test_release_key_path().string()),
        r.kind, r.platform, r.version, quote(file.string()), quote("dl/" + r.filename)));
    auto v = json::parse(out);
    StubReply reply;
    reply.body = r.content;
    stub_.script("/rel/dl/" + r.filename, reply);
    return v.as_object();
  }
  void serve_manifest(const std::vector<json::object>& artifacts) {
    json::array arts;
    for (const auto& a : artifacts) arts.push_back(a);
    StubReply m;
    m.body = json::serialize(json::object{{"version", "9.9.9"}, {"artifacts", arts}});
    stub_.script("/rel/manifest.json", m);
  }
  std::string manifest_url() const { return stub_.url() + "/rel/manifest.json"; }
  // The artefact as the user interface hands it back: the eight keys, no URL.
  static json::object offered(json::object a) {
    a.erase("url");
    json::object o;
    for (const char* k : {"kind", "platform", "version", "sha256", "size", "build_date", "filename", "signatures"})
      o[k] = a[k];
    return o;
  }
  marnox::testsupport::HostAnswer stage(const std::optional<std::string>& token = std::nullopt) {
    json::object args{{"manifestUrl", manifest_url()}};
    if (token) args["token"] = *token;
    return host_->call("update_app_from_url", args, "main", std::chrono::seconds(20));
  }

  fs::path work_;
  UpdateStub stub_;
  std::unique_ptr<HeadlessHost> host_;
};

TEST_F(ClientUpdate, CheckCountsEveryArtifactAndRefusesPlainHttpElsewhere) {
  start();
  serve_manifest({sign({"daemon", "linux-x64", "1.16.0", "marnox-daemon", "d"}),
                  sign({"cli", "linux-x64", "1.16.0", "marnox-cli", "c"}),
                  sign({"app_installer", "linux-x64", "1.16.1", "Marnox.AppImage", "a"}),
                  sign({"app_installer", "linux-x64-deb", "1.16.0", "marnox.deb", "b"})});
  auto r = host_->call("check_remote_manifest", json::object{{"manifestUrl", manifest_url()}, {"token", nullptr}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(json::serialize(r.value), R"({"version":"1.16.1","build_date":"","artifact_count":4})");

  for (const char* cmd : {"check_remote_manifest", "update_app_from_url"}) {
    auto refused = host_->call(cmd, json::object{{"manifestUrl", "http://10.0.0.1/m.json"}});
    ASSERT_FALSE(refused.ok) << cmd;
    EXPECT_EQ(refused.error,
              "manifest fetch failed: refusing plain-http update URL http://10.0.0.1/m.json: use https (plain http is "
              "allowed only for a loopback host)")
        << cmd;
  }
  auto missing = host_->call("check_remote_manifest", json::object{});
  EXPECT_EQ(missing.error,
            "invalid args `manifestUrl` for command `check_remote_manifest`: command check_remote_manifest missing "
            "required key manifestUrl");
}

TEST_F(ClientUpdate, StagesWithProgressOnceAndAgainWhenTheFileChanged) {
  start();
  Release rel{"app_installer", "linux-x64-tar", "1.16.0", "marnox-1.16.0.tar.gz", std::string(2500000, 'm')};
  auto signed_rel = sign(rel);
  serve_manifest({sign({"app_installer", "linux-x64-deb", "1.17.0", "marnox.deb", "x"}), signed_rel});
  auto r = stage("tok");
  ASSERT_TRUE(r.ok) << r.error;
  const fs::path staged = artifact_dir() / rel.filename;
  EXPECT_EQ(r.value.at("path").as_string(), staged.string());
  EXPECT_EQ(json::serialize(r.value.at("artifact")), json::serialize(offered(signed_rel)));
  EXPECT_EQ(read_file(staged), rel.content);
  EXPECT_FALSE(fs::exists(artifact_dir() / (rel.filename + ".partial")));
  auto progress = host_->events();
  std::vector<std::uint64_t> offsets;
  for (const auto& e : progress) {
    if (e.name != "kolm:remote-update-progress") continue;
    EXPECT_EQ(e.payload.at("filename").as_string(), rel.filename);
    EXPECT_EQ(e.payload.at("total_size").to_number<std::uint64_t>(), 2500000u);
    offsets.push_back(e.payload.at("offset").to_number<std::uint64_t>());
  }
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_EQ(offsets.back(), 2500000u);
  EXPECT_EQ(stub_.requests_for("/rel/dl/" + rel.filename).at(0).header("authorization"), "Bearer tok");

  // Already staged: same answer, nothing fetched, no progress.
  auto again = stage();
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value.at("path").as_string(), staged.string());
  EXPECT_EQ(stub_.requests_for("/rel/dl/" + rel.filename).size(), 1u);
  EXPECT_EQ(host_->count_events("kolm:remote-update-progress"), 3u);

  // Shortened: fetched again and replaced.
  fs::resize_file(staged, 100);
  auto third = stage();
  ASSERT_TRUE(third.ok) << third.error;
  EXPECT_EQ(read_file(staged), rel.content);
  EXPECT_EQ(stub_.requests_for("/rel/dl/" + rel.filename).size(), 2u);
}

TEST_F(ClientUpdate, TwoStagingsOfOneFileShareOneDownload) {
  start();
  Release rel{"app_installer", "linux-x64-tar", "1.16.0", "marnox-1.16.0.tar.gz", std::string(8000000, 'z')};
  auto signed_rel = sign(rel);
  StubReply slow;
  slow.body = rel.content;
  slow.write_chunk = 4096;
  stub_.script("/rel/dl/" + rel.filename, slow);
  serve_manifest({signed_rel});
  auto a = host_->send("update_app_from_url", json::object{{"manifestUrl", manifest_url()}});
  auto b = host_->send("update_app_from_url", json::object{{"manifestUrl", manifest_url()}});
  auto ra = host_->wait_answer(a, std::chrono::seconds(30));
  auto rb = host_->wait_answer(b, std::chrono::seconds(30));
  ASSERT_TRUE(ra.ok) << ra.error;
  ASSERT_TRUE(rb.ok) << rb.error;
  EXPECT_EQ(ra.value.at("path"), rb.value.at("path"));
  EXPECT_EQ(stub_.requests_for("/rel/dl/" + rel.filename).size(), 1u);
  EXPECT_EQ(read_file(artifact_dir() / rel.filename), rel.content);
}

TEST_F(ClientUpdate, RefusalsOfTheManifestRoute) {
  start();
  struct Case {
    std::string name;
    std::vector<Release> releases;
    std::function<void()> tamper;
    std::string error;
  };
  const std::string deb_only = "remote manifest (v1.16.0) has no app_installer artifact for platform linux-x64-tar";
  // The signed 4000 bytes of marnox-1.16.0.tar.gz, served as `reply` says instead.
  const Release tarball{"app_installer", "linux-x64-tar", "1.16.0", "marnox-1.16.0.tar.gz", std::string(4000, 't')};
  const std::string path = "/rel/dl/" + tarball.filename;
  const std::string url = stub_.url() + path;
  auto served = [this, path](StubReply reply) { return [this, path, reply] { stub_.script(path, reply); }; };
  StubReply longer, shorter, cut, busy, busy_cut;
  longer.body = std::string(4001, 't');
  shorter.body = std::string(3999, 't');
  shorter.no_length = true;
  cut.body = std::string(1000, 't');
  cut.declared_length = 4000;
  busy.status = 503;
  busy.body = "busy";
  busy_cut = busy;
  busy_cut.declared_length = 100;
  std::vector<Case> cases = {
      {"one byte more", {tarball}, served(longer),
       "download failed: marnox-1.16.0.tar.gz is larger than its signed size of 4000 bytes - refusing"},
      {"the server ends the body early", {tarball}, served(shorter),
       "download failed: marnox-1.16.0.tar.gz is 3999 bytes, not its signed size of 4000 bytes"},
      {"the connection breaks off mid-body", {tarball}, served(cut),
       "download failed: reading artifact chunk from " + url + ": GET " + url +
           ": Transferred a partial file (transfer closed with 3000 bytes remaining to read)"},
      {"a server error", {tarball}, served(busy),
       "download failed: artifact fetch from " + url + " failed: HTTP 503 Service Unavailable"},
      {"a server error whose page breaks off", {tarball}, served(busy_cut),
       "download failed: artifact fetch from " + url + " failed: HTTP 503 Service Unavailable"},
      {"only another platform", {{"app_installer", "linux-x64-deb", "1.16.0", "m.deb", "x"}}, {}, deb_only},
      {"older than the running version",
       {{"app_installer", "linux-x64-tar", "1.15.5", "m.tar.gz", "x"}},
       {},
       "refusing to install Marnox v1.15.5: older than the running v1.15.6"},
      {"bytes that do not match",
       {{"app_installer", "linux-x64-tar", "1.16.0", "m2.tar.gz", "right"}},
       [this] {
         StubReply wrong;
         wrong.body = "wrong";
         stub_.script("/rel/dl/m2.tar.gz", wrong);
       },
       fmt::format("download failed: sha256 mismatch for m2.tar.gz (signed {}, got {})",
                   marnox::testsupport::sha256_hex("right"), marnox::testsupport::sha256_hex("wrong"))},
  };
  for (auto& c : cases) {
    std::vector<json::object> arts;
    for (const auto& r : c.releases) arts.push_back(sign(r));
    serve_manifest(arts);
    if (c.tamper) c.tamper();
    auto r = stage();
    ASSERT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    for (const auto& rel : c.releases) {
      EXPECT_FALSE(fs::exists(artifact_dir() / (rel.filename + ".partial"))) << c.name;
      EXPECT_FALSE(fs::exists(artifact_dir() / rel.filename)) << c.name;
    }
  }
  // The same version as the running one is staged.
  serve_manifest({sign({"app_installer", "linux-x64-tar", "1.15.6", "same.tar.gz", "s"})});
  EXPECT_TRUE(stage().ok);
}

// Stages `rel` through the manifest route; the artefact argument for apply_client_update.
class ClientInstall : public ClientUpdate {
 protected:
  json::object staged(const Release& rel) {
    auto a = sign(rel);
    serve_manifest({a});
    auto r = stage();
    EXPECT_TRUE(r.ok) << r.error;
    return offered(a);
  }
  marnox::testsupport::HostAnswer apply(const json::object& artifact) {
    return host_->call("apply_client_update", json::object{{"artifact", artifact}}, "main", std::chrono::seconds(20));
  }
  // pkexec first on PATH: records its arguments and exits with `status`.
  std::map<std::string, std::optional<std::string>> pkexec_env(int status) {
    write_file(work_ / "shim" / "pkexec",
               fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > {}\nexit {}\n", quote((work_ / "pkexec.args").string()),
                           status),
               true);
    return {{"PATH", (work_ / "shim").string() + ":" + std::getenv("PATH")}};
  }
};

TEST_F(ClientInstall, PackagesGoThroughPkexecAndTheClientQuits) {
  struct Case {
    std::string filename;
    std::vector<std::string> args;  // {path} stands for the staged file
  } cases[] = {
      {"marnox_1.16.0_amd64.deb", {"apt", "install", "-y", "{path}"}},
      {"marnox-1.16.0.x86_64.RPM", {"rpm", "-Uvh", "--force", "{path}"}},
  };
  for (const auto& c : cases) {
    start(pkexec_env(0));
    auto artifact = staged({"app_installer", "linux-x64-tar", "1.16.0", c.filename, "pkg"});
    auto r = apply(artifact);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(host_->wait_exit(std::chrono::seconds(5)), 0) << c.filename;
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    std::string want;
    for (const auto& a : c.args) want += (a == "{path}" ? (artifact_dir() / c.filename).string() : a) + "\n";
    EXPECT_EQ(read_file(work_ / "pkexec.args"), want) << c.filename;
    fs::remove(work_ / "pkexec.args");
  }
}

// What pkexec makes of it later (the user cancels, the package manager refuses) is not
// seen: it was started, so the client answers and quits.
TEST_F(ClientInstall, RefusedElevationIsNotWaitedForAndTheClientQuits) {
  start(pkexec_env(126));
  auto artifact = staged({"app_installer", "linux-x64-tar", "1.16.0", "marnox.deb", "pkg"});
  auto r = apply(artifact);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(host_->wait_exit(std::chrono::seconds(5)), 0);
}

TEST_F(ClientInstall, AnElevationThatCannotStartKeepsTheClientRunning) {
  const fs::path empty = work_ / "no-programs";
  fs::create_directories(empty);
  start({{"PATH", empty.string()}});
  auto artifact = staged({"app_installer", "linux-x64-tar", "1.16.0", "marnox.rpm", "pkg"});
  auto r = apply(artifact);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "pkexec rpm failed: No such file or directory (os error 2)");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(host_->call("get_app_version").ok);
}

// Whether a process is still running (a zombie nobody reaped counts as ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// A real pkexec waits for the user's password. The client answers once it has started it,
// quits half a second after the answer while it still waits, and gives it nothing of its
// own: not the log it has open, not its sockets.
TEST_F(ClientInstall, ElevationIsStartedAndLeftToTheUser) {
  const fs::path shim = work_ / "shim";
  const fs::path reports = work_ / "reports";
  fs::create_directories(shim);
  fs::create_directories(reports);
  fs::create_symlink(marnox::testsupport::fd_lister_path(), shim / "pkexec");
  for (const std::string filename : {"marnox_1.16.0_amd64.deb", "marnox-1.16.0.x86_64.rpm"}) {
    SCOPED_TRACE(filename);
    start({{"PATH", shim.string() + ":" + std::getenv("PATH")},
           {"FD_LISTER_DIR", reports.string()},
           {"FD_LISTER_SLEEP_MS", "5000"}});
    auto artifact = staged({"app_installer", "linux-x64-tar", "1.16.0", filename, "pkg"});
    // Something in the log file, so the client surely holds it open.
    ASSERT_TRUE(host_->call("get_app_version").ok);
    auto r = apply(artifact);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    auto seen = marnox::testsupport::lister_reports(reports, "pkexec");
    ASSERT_EQ(seen.size(), 1u);
    const pid_t pkexec = seen[0].pid;
    // It holds the client's output stream: it must end before the host is torn down.
    std::unique_ptr<pid_t, void (*)(pid_t*)> end_it(new pid_t(pkexec), [](pid_t* p) {
      ::kill(*p, SIGKILL);
      for (int i = 0; i < 500 && running(*p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      delete p;
    });
    EXPECT_TRUE(running(pkexec));
    EXPECT_EQ(seen[0].args.back(), (artifact_dir() / filename).string());
    std::set<int> held;
    for (const auto& [fd, target] : seen[0].fds) held.insert(fd);
    EXPECT_EQ(held, (std::set<int>{0, 1, 2})) << marnox::testsupport::describe(seen[0]);

    EXPECT_EQ(host_->wait_exit(std::chrono::seconds(10)), 0);
    // Half a second from just before the answer left; its way here takes some of it.
    const auto quit_after = std::chrono::steady_clock::now() - r.at;
    EXPECT_GE(quit_after, std::chrono::milliseconds(300));
    EXPECT_TRUE(running(pkexec)) << "the client quit only once pkexec had ended";
    end_it.reset();
    host_.reset();
    fs::remove(reports / ("pkexec." + std::to_string(pkexec)));
  }
}

TEST_F(ClientInstall, FileChecksBeforeAnyInstall) {
  start(pkexec_env(0));
  auto tgz = staged({"app_installer", "linux-x64-tar", "1.16.0", "marnox.tgz", "t"});
  auto r = apply(tgz);
  EXPECT_EQ(r.error, "unsupported linux artifact: " + (artifact_dir() / "marnox.tgz").string());

  auto deb = staged({"app_installer", "linux-x64-tar", "1.16.0", "short.deb", "abcdef"});
  fs::resize_file(artifact_dir() / "short.deb", 5);
  EXPECT_EQ(apply(deb).error, "Update rejected: short.deb does not match its signed SHA-256 - download it again");
  fs::remove(artifact_dir() / "short.deb");
  EXPECT_EQ(apply(deb).error,
            "artifact not found at " + (artifact_dir() / "short.deb").string() + " - download it again");

  auto image = offered(sign({"app_installer", "linux-x64", "1.16.0", "m.AppImage", "i"}));
  EXPECT_EQ(apply(image).error, "Update rejected: m.AppImage is built for linux-x64, this app runs as linux-x64-tar");
  image["signatures"] = json::array{};
  EXPECT_TRUE(apply(image).error.starts_with("Update rejected: the release signature does not verify (")) << apply(image).error;
  EXPECT_FALSE(fs::exists(work_ / "pkexec.args"));
}

TEST_F(ClientInstall, AppImageIsSwappedAndReExecutedWithItsArguments) {
  const fs::path image = work_ / "apps" / "Marnox.AppImage";
  write_file(image, "old image", true);
  const fs::path marker = work_ / "marker";
  const fs::path exe = marnox::testsupport::testkeys_headless_path();
  start({{"APPIMAGE", image.string()}, {"APPDIR", exe.parent_path().string()}}, {}, {"a", "b"});
  auto artifact = staged({"app_installer", "linux-x64", "1.16.0", "Marnox-1.16.0.AppImage", marker_script(marker)});
  host_->send("apply_client_update", json::object{{"artifact", artifact}});
  ASSERT_TRUE(wait_for(marker));
  EXPECT_EQ(read_file(marker), "a\nb\n");
  // The exec ends the process as an exit does: what it logged first is in the file.
  std::string log;
  for (const auto& e : fs::directory_iterator(host_->log_dir())) log += read_file(e.path());
  EXPECT_NE(log.find("installing a verified update"), std::string::npos);
  EXPECT_EQ(read_file(image), marker_script(marker));
  EXPECT_FALSE(fs::exists(work_ / "apps" / "Marnox.new"));
  EXPECT_TRUE(fs::exists(artifact_dir() / "Marnox-1.16.0.AppImage"));
}

// The copy is staged beside the AppImage, in a folder other programs may write: a link
// planted at the staging name is replaced, and its target is not written.
TEST_F(ClientInstall, APlantedLinkAtTheStagingNameIsReplaced) {
  const fs::path image = work_ / "apps" / "Marnox.AppImage";
  write_file(image, "old image", true);
  const fs::path victim = work_ / "victim";
  write_file(victim, "theirs");
  fs::create_symlink(victim, work_ / "apps" / "Marnox.new");
  const fs::path marker = work_ / "marker";
  const fs::path exe = marnox::testsupport::testkeys_headless_path();
  start({{"APPIMAGE", image.string()}, {"APPDIR", exe.parent_path().string()}});
  auto artifact = staged({"app_installer", "linux-x64", "1.16.0", "Marnox-1.16.0.AppImage", marker_script(marker)});
  host_->send("apply_client_update", json::object{{"artifact", artifact}});
  ASSERT_TRUE(wait_for(marker));
  EXPECT_EQ(read_file(victim), "theirs");
  EXPECT_EQ(read_file(image), marker_script(marker));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "apps" / "Marnox.new")));
}

// The new program starts with standard input, output and error only; the client it then
// runs opens its own log again, once.
TEST_F(ClientInstall, TheReExecutedClientStartsWithOnlyTheStandardStreams) {
  const fs::path image = work_ / "apps" / "Marnox.AppImage";
  write_file(image, "old image", true);
  const fs::path reports = work_ / "reports";
  fs::create_directories(reports);
  const fs::path exe = marnox::testsupport::testkeys_headless_path();
  start({{"APPIMAGE", image.string()},
         {"APPDIR", exe.parent_path().string()},
         {"FD_LISTER_DIR", reports.string()},
         {"FD_LISTER_EXEC", exe.string()}});
  const pid_t client = host_->pid();
  auto artifact = staged({"app_installer", "linux-x64", "1.16.0", "Marnox-1.16.0.AppImage",
                          read_file(marnox::testsupport::fd_lister_path())});
  ASSERT_TRUE(host_->call("get_app_version").ok);
  host_->send("apply_client_update", json::object{{"artifact", artifact}});
  auto seen = marnox::testsupport::lister_reports(reports, "Marnox.AppImage");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].pid, client);
  std::set<int> held;
  for (const auto& [fd, target] : seen[0].fds) held.insert(fd);
  EXPECT_EQ(held, (std::set<int>{0, 1, 2})) << marnox::testsupport::describe(seen[0]);

  // The client runs again in the same process, on the same streams.
  auto again = host_->call("get_app_version", json::object{}, "main", std::chrono::seconds(20));
  ASSERT_TRUE(again.ok) << again.error;
  int log_descriptors = 0;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(client) + "/fd")) {
    std::error_code ec;
    const auto target = fs::read_symlink(e.path(), ec);
    if (!ec && target.parent_path() == host_->log_dir()) ++log_descriptors;
  }
  EXPECT_EQ(log_descriptors, 1);
}

TEST_F(ClientInstall, TarballTakesTheOnlyBinaryAndReExecutes) {
  // A user-owned install: a copy of the client outside /usr that the update may replace.
  const fs::path exe = work_ / "inst" / "bin" / "marnox";
  fs::create_directories(exe.parent_path());
  fs::copy_file(marnox::testsupport::testkeys_headless_path(), exe);
  const fs::path marker = work_ / "marker";
  auto tarball = [&](const std::string& name, const std::vector<std::string>& files) {
    const fs::path root = work_ / ("tree-" + name);
    for (const auto& f : files) write_file(root / "usr" / "bin" / f, marker_script(marker), true);
    const fs::path out = work_ / ("tar-" + name + ".tar.gz");
    run_capture(fmt::format("tar -czf {} -C {} usr", quote(out.string()), quote(root.string())));
    return read_file(out);
  };
  start({}, exe, {"--x"});
  auto two = staged({"app_installer", "linux-x64-tar", "1.16.0", "two.tar.gz", tarball("two", {"tool-a", "tool-b"})});
  auto r = apply(two);
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("no binary in " + artifact_dir().string() + "/marnox-tarball-update-")) << r.error;
  EXPECT_TRUE(r.error.ends_with("/usr/bin")) << r.error;
  for (const auto& e : fs::directory_iterator(artifact_dir()))
    EXPECT_FALSE(e.path().filename().string().starts_with("marnox-tarball-update-")) << e.path();

  auto broken = staged({"app_installer", "linux-x64-tar", "1.16.0", "broken.tar.gz", "not gzip"});
  auto b = apply(broken);
  EXPECT_TRUE(b.error.starts_with("tar exited with exit status: ")) << b.error;

  auto one = staged({"app_installer", "linux-x64-tar", "1.16.0", "one.tar.gz", tarball("one", {"marnox-renamed"})});
  host_->send("apply_client_update", json::object{{"artifact", one}});
  ASSERT_TRUE(wait_for(marker));
  EXPECT_EQ(read_file(marker), "--x\n");
  EXPECT_EQ(read_file(exe), marker_script(marker));
  EXPECT_FALSE(fs::exists(exe.parent_path() / "marnox.new"));
}

// The unpacking tar is waited for as long as it takes, but the client that quits meanwhile
// (its last window closed) ends it, politely first, and does not leave it running.
TEST_F(ClientInstall, QuittingEndsTheUnpackingTar) {
  struct Case {
    const char* name;
    const char* body;  // after the stand-in tar has written its id
  } cases[] = {
      {"ends on SIGTERM", "exec /bin/sleep 120"},
      {"ignores SIGTERM", "trap '' TERM\nwhile :; do /bin/sleep 0.05; done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tar_pid = work_ / "tar.pid";
    fs::remove(tar_pid);
    write_file(work_ / "shim" / "tar", fmt::format("#!/bin/sh\necho $$ > {}\n{}\n", quote(tar_pid.string()), c.body),
               true);
    start({{"PATH", (work_ / "shim").string() + ":" + std::getenv("PATH")}});
    auto artifact = staged({"app_installer", "linux-x64-tar", "1.16.0", "slow.tar.gz", "tarball"});
    host_->send("apply_client_update", json::object{{"artifact", artifact}});
    ASSERT_TRUE(wait_for(tar_pid));
    const pid_t tar = std::stoi(read_file(tar_pid));
    std::unique_ptr<pid_t, void (*)(pid_t*)> end_it(new pid_t(tar), [](pid_t* p) {
      if (running(*p)) ::kill(*p, SIGKILL);
      delete p;
    });
    ASSERT_TRUE(running(tar));
    host_->close_window("main");
    EXPECT_EQ(host_->wait_exit(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(running(tar)) << "tar " << tar << " outlived the client";
    host_.reset();
  }
}

}  // namespace

namespace {

// The shipped build pins the release keys, not the build's test pair: what the test key
// signed is no release to it.
TEST_F(ClientUpdate, TheShippedBuildRefusesWhatTheTestKeySigned) {
  HeadlessHost::Options o;
  host_ = std::make_unique<HeadlessHost>(std::move(o));
  serve_manifest({sign({"app_installer", "linux-x64-tar", "1.16.0", "m.tar.gz", "x"})});
  for (const char* cmd : {"check_remote_manifest", "update_app_from_url"}) {
    auto r = host_->call(cmd, json::object{{"manifestUrl", manifest_url()}});
    ASSERT_FALSE(r.ok) << cmd;
    EXPECT_TRUE(r.error.starts_with("manifest fetch failed: ")) << r.error;
    EXPECT_NE(r.error.find("no valid signature from a trusted key"), std::string::npos) << r.error;
  }
  EXPECT_FALSE(fs::exists(artifact_dir() / "m.tar.gz"));
}

}  // namespace
}  // namespace client_update_headless_test
