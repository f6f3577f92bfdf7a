// The artefact checks and the chunk stream applied directly: file names, intact files, the
// loopback rule of the HTTP route, the install platform, and every way a chunk stream can
// go wrong (gaps, overlaps, early and late ends, wrong digest, another artefact).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/sha256.hpp"
#include "marnox/testsupport/failing_sync.hpp"

namespace fs = std::filesystem;
namespace artifacts = marnox::app::client_artifacts;
namespace protocol = marnox::protocol;

namespace node_artifact_checks_test {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/marnox-artifacts-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ArtifactPath, OnlyBareFileNames) {
  struct Case {
    std::string name;
    bool ok;
    std::string shown;  // as the refusal quotes it
  };
  const Case cases[] = {{"m-1.0.AppImage", true, ""},
                        {"a..b", true, ""},
                        {"", false, ""},
                        {".", false, "."},
                        {"..", false, ".."},
                        {"a/b", false, "a/b"},
                        {"a\\b", false, "a\\\\b"},
                        {"/abs", false, "/abs"},
                        {std::string("m.AppImage\0.sh", 14), false, "m.AppImage\\0.sh"}};
  for (const auto& c : cases) {
    auto r = artifacts::artifact_path("/d", c.name);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (r) EXPECT_EQ(*r, fs::path("/d") / c.name);
    else EXPECT_EQ(r.error(), "invalid artifact filename: \"" + c.shown + "\"");
  }
}

TEST(VerifiedPath, SizeThenDigest) {
  TempDir d;
  const std::string bytes = "0123456789";
  const auto digest = marnox::app::sha256_hex(bytes);
  const fs::path f = d.path() / "a.bin";
  EXPECT_FALSE(artifacts::verified_path(f, digest, 10));  // absent
  put(f, bytes.substr(0, 9));
  EXPECT_FALSE(artifacts::verified_path(f, digest, 10));  // one byte short
  put(f, "0123456788");
  EXPECT_FALSE(artifacts::verified_path(f, digest, 10));  // right size, other digest
  put(f, bytes);
  EXPECT_EQ(artifacts::verified_path(f, digest, 10), f.string());
}

TEST(LoopbackBaseUrl, Table) {
  struct Case {
    const char* in;
    const char* out;    // nullptr: refused
    const char* shown;  // as the refusal shows it, when not `in` (a password is never shown)
  };
  const Case cases[] = {
      {"http://127.0.0.1:9178/", "http://127.0.0.1:9178"},
      {"http://127.0.0.1:9178///", "http://127.0.0.1:9178"},
      {"http://localhost:1/base/", "http://localhost:1/base"},
      {"http://LOCALHOST", "http://LOCALHOST"},
      {"http://127.9.9.9", "http://127.9.9.9"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      // The node-token base takes the IPv4-mapped form of loopback.
      {"http://[::ffff:127.0.0.1]:8080/", "http://[::ffff:127.0.0.1]:8080"},
      {"https://127.0.0.1:9178", nullptr},
      {"http://192.168.1.20:9178", nullptr},
      {"http://user@localhost:9178", nullptr},
      {"http://:pw@localhost:9178", nullptr, "http://:***@localhost:9178"},
      {"http://[::ffff:10.0.0.1]:1", nullptr},
      {"http://example.com", nullptr},
      {"ws://127.0.0.1:1", nullptr},
      // The host as the URL standard reads it, which is where the HTTP client connects.
      {"http://127.1:9178/", "http://127.1:9178"},
      {"http://0x7f.0.0.1:9178", "http://0x7f.0.0.1:9178"},
      {"http://%31%32%37.0.0.1:9178", "http://%31%32%37.0.0.1:9178"},
      {"http://localhost.:9178", nullptr},
      {"http://127.0.0.1.example.com:9178", nullptr},
      {"http://0x80.0.0.1:9178", nullptr},
  };
  for (const auto& c : cases) {
    auto r = artifacts::loopback_base_url(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << c.in << " -> " << r.error();
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r.has_value()) << c.in;
      EXPECT_EQ(r.error(), std::string("refusing to send the node token to ") + (c.shown ? c.shown : c.in) +
                               ": client downloads over HTTP go only to a daemon on this device");
    }
  }
  auto bad = artifacts::loopback_base_url("not a url");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("invalid daemon URL not a url: ")) << bad.error();
}

// The platform of the test executable, with APPIMAGE and APPDIR as given.
class PlatformEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("APPIMAGE");
    ::unsetenv("APPDIR");
  }
};

TEST_F(PlatformEnv, AppImageOnlyWhenTheExecutableIsInsideAppDir) {
  TempDir d;
  const fs::path image = d.path() / "Marnox.AppImage";
  put(image, "x");
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::string exe_dir = exe.parent_path().string();
  struct Case {
    std::optional<std::string> appimage, appdir;
    const char* want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "linux-x64-tar"},
      {image.string(), exe_dir, "linux-x64"},
      {image.string(), exe_dir + "/", "linux-x64"},
      {image.string(), std::nullopt, "linux-x64-tar"},
      {std::nullopt, exe_dir, "linux-x64-tar"},
      // A folder whose name only starts like the executable's is no parent of it.
      {image.string(), exe_dir.substr(0, exe_dir.size() - 1), "linux-x64-tar"},
      {image.string(), d.path().string(), "linux-x64-tar"},
      {(d.path() / "missing").string(), exe_dir, "linux-x64-tar"},
      {d.path().string(), exe_dir, "linux-x64-tar"},  // a folder is no AppImage
  };
  for (const auto& c : cases) {
    if (c.appimage) ::setenv("APPIMAGE", c.appimage->c_str(), 1); else ::unsetenv("APPIMAGE");
    if (c.appdir) ::setenv("APPDIR", c.appdir->c_str(), 1); else ::unsetenv("APPDIR");
    EXPECT_EQ(artifacts::current_client_platform(), c.want)
        << c.appimage.value_or("-") << " in " << c.appdir.value_or("-");
  }
}

// ---- the chunk stream -------------------------------------------------------------------

constexpr const char* kFile = "marnox-1.16.0.AppImage";

struct Stream {
  TempDir dir;
  std::string bytes;
  std::shared_ptr<artifacts::PendingArtifactDownload> slot;

  explicit Stream(std::string b = "0123456789") : bytes(std::move(b)) { arm(); }
  void arm() {
    slot = std::make_shared<artifacts::PendingArtifactDownload>();
    auto& a = slot->verified.artifact;
    a.kind = protocol::RemoteArtifactKind::AppInstaller;
    a.platform = "linux-x64";
    a.filename = kFile;
    a.sha256 = marnox::app::sha256_hex(bytes);
    a.size = bytes.size();
    a.version = "1.16.0";
    slot->verified.key_id = "k";
  }
  protocol::server::ClientArtifactChunk chunk(std::uint64_t offset, std::string data, bool last) const {
    protocol::server::ClientArtifactChunk c;
    c.kind = protocol::ClientArtifactKind::AppInstaller;
    c.platform = "linux-x64";
    c.version = "9.9.9";  // not compared
    c.sha256 = marnox::app::sha256_hex(bytes);
    c.filename = kFile;
    c.total_size = bytes.size();
    c.offset = offset;
    c.data.bytes.assign(data.begin(), data.end());
    c.last = last;
    return c;
  }
  artifacts::ChunkOutcome apply(const protocol::server::ClientArtifactChunk& c) {
    return artifacts::apply_artifact_chunk(slot, dir.path(), c);
  }
  fs::path partial() const { return dir.path() / (std::string(kFile) + ".partial"); }
  fs::path final_path() const { return dir.path() / kFile; }
};

std::string failed(const artifacts::ChunkOutcome& o) {
  auto* f = std::get_if<artifacts::Failed>(&o);
  return f ? f->message : std::string("(not failed)");
}

TEST(ChunkStream, WholeInOneChunkOrWithATrailingEmptyOne) {
  {
    Stream s;
    auto o = s.apply(s.chunk(0, s.bytes, true));
    ASSERT_TRUE(std::holds_alternative<artifacts::Complete>(o)) << failed(o);
    EXPECT_EQ(std::get<artifacts::Complete>(o).path, s.final_path().string());
    EXPECT_EQ(slurp(s.final_path()), s.bytes);
    EXPECT_FALSE(fs::exists(s.partial()));
    EXPECT_FALSE(s.slot);
  }
  {
    Stream s;
    auto o = s.apply(s.chunk(0, s.bytes, false));
    ASSERT_TRUE(std::holds_alternative<artifacts::Progress>(o));
    EXPECT_EQ(std::get<artifacts::Progress>(o).received, 10u);
    EXPECT_EQ(std::get<artifacts::Progress>(o).total, 10u);
    o = s.apply(s.chunk(10, "", true));
    ASSERT_TRUE(std::holds_alternative<artifacts::Complete>(o)) << failed(o);
  }
}

TEST(ChunkStream, NothingPending) {
  Stream s;
  s.slot.reset();
  EXPECT_TRUE(std::holds_alternative<artifacts::NotPending>(s.apply(s.chunk(0, "01234", false))));
  EXPECT_FALSE(fs::exists(s.partial()));
}

TEST(ChunkStream, AFirstChunkCutsAnOldPartialFile) {
  Stream s;
  put(s.partial(), "left over from another attempt, longer than the artefact");
  ASSERT_TRUE(std::holds_alternative<artifacts::Progress>(s.apply(s.chunk(0, "01234", false))));
  EXPECT_EQ(slurp(s.partial()), "01234");
}

// The artefact folder is the user's download folder, which other programs write too: a link
// planted at the partial name before the stream starts is replaced, one put there between
// chunks is refused, and neither link's target is written.
TEST(ChunkStream, APlantedLinkIsNeverWrittenThrough) {
  TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  {
    Stream s;
    put(victim, "theirs");
    fs::create_symlink(victim, s.partial());
    auto o = s.apply(s.chunk(0, s.bytes, true));
    ASSERT_TRUE(std::holds_alternative<artifacts::Complete>(o)) << failed(o);
    EXPECT_EQ(slurp(victim), "theirs");
    EXPECT_EQ(slurp(s.final_path()), s.bytes);
    EXPECT_FALSE(fs::is_symlink(s.final_path()));
  }
  {
    Stream s;
    ASSERT_TRUE(std::holds_alternative<artifacts::Progress>(s.apply(s.chunk(0, "01234", false))));
    put(victim, "01234");
    fs::remove(s.partial());
    fs::create_symlink(victim, s.partial());
    auto o = s.apply(s.chunk(5, "56789", true));
    EXPECT_EQ(failed(o), "open " + s.partial().string() + " failed: Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(slurp(victim), "01234");
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.partial())));
    EXPECT_FALSE(fs::exists(s.final_path()));
  }
}

TEST(ChunkStream, Failures) {
  const std::string other = "Update rejected: the daemon streamed a different artifact than the signed " + std::string(kFile);
  struct Case {
    const char* name;
    std::function<std::vector<protocol::server::ClientArtifactChunk>(const Stream&)> chunks;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"gap", [](const Stream& s) { return std::vector{s.chunk(0, "0123", false), s.chunk(6, "6789", true)}; },
       std::string(kFile) + " chunk at offset 6 where 4 was expected"},
      {"overlap",
       [](const Stream& s) {
         return std::vector{s.chunk(0, "0123", false), s.chunk(4, "45", false), s.chunk(4, "45", false)};
       },
       std::string(kFile) + " chunk at offset 4 where 6 was expected"},
      {"early end", [](const Stream& s) { return std::vector{s.chunk(0, "0123", true)}; },
       std::string(kFile) + " ended at 4 of its signed 10 bytes"},
      {"late end",
       [](const Stream& s) { return std::vector{s.chunk(0, "0123456789", false), s.chunk(10, "x", true)}; },
       std::string(kFile) + " is larger than its signed size of 10 bytes"},
      {"too long at once", [](const Stream& s) { return std::vector{s.chunk(0, "0123456789x", true)}; },
       std::string(kFile) + " is larger than its signed size of 10 bytes"},
      {"wrong digest", [](const Stream& s) { return std::vector{s.chunk(0, "0123456788", true)}; },
       std::string(kFile) + " does not match its signed SHA-256 - download it again"},
      {"other file",
       [](const Stream& s) {
         auto c = s.chunk(0, "0123", false);
         c.filename = "other.AppImage";
         return std::vector{c};
       },
       ""},
      {"other size",
       [](const Stream& s) {
         auto c = s.chunk(0, "0123", false);
         c.total_size = 11;
         return std::vector{c};
       },
       ""},
      {"other kind",
       [](const Stream& s) {
         auto c = s.chunk(0, "0123", false);
         c.kind = protocol::ClientArtifactKind::Cli;
         return std::vector{c};
       },
       ""},
  };
  for (const auto& c : cases) {
    Stream s;
    put(s.final_path(), "an earlier finished file");
    auto chunks = c.chunks(s);
    artifacts::ChunkOutcome o;
    for (const auto& ch : chunks) o = s.apply(ch);
    EXPECT_EQ(failed(o), c.want.empty() ? other : "Update rejected: " + c.want) << c.name;
    EXPECT_FALSE(s.slot) << c.name;
    EXPECT_FALSE(fs::exists(s.partial())) << c.name;
    EXPECT_EQ(slurp(s.final_path()), "an earlier finished file") << c.name;
    // Later chunks of that stream find nothing pending.
    EXPECT_TRUE(std::holds_alternative<artifacts::NotPending>(s.apply(s.chunk(4, "4567", false)))) << c.name;
  }
}

// The finished file is on the disk before it takes its final name, which may replace a
// finished one: a crash after the rename must not leave a cut or empty file there. On a
// disk that cannot make it durable the download fails and the last finished file stays.
TEST(ChunkStream, AFileThatCannotReachTheDiskIsNotFinished) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string outcome;
        std::string final_file;
        bool partial_left = true;
        {
          Stream s;
          put(s.final_path(), "an earlier finished file");
          if (!marnox::testsupport::fail_syncs_from_now()) std::_Exit(2);
          (void)s.apply(s.chunk(0, "01234", false));
          outcome = failed(s.apply(s.chunk(5, "56789", true)));
          final_file = slurp(s.final_path());
          partial_left = fs::exists(s.partial());
        }
        std::fprintf(stderr, "outcome: %s; final file: %s; partial file left: %d\n", outcome.c_str(),
                     final_file.c_str(), partial_left);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "outcome: write chunk failed: Input/output error \\(os error 5\\); final file: an earlier finished file; "
      "partial file left: 0");
}

TEST(ChunkStream, AnUnwritableDirectoryFailsTheDownload) {
  Stream s;
  const fs::path blocker = s.dir.path() / "file";
  put(blocker, "x");
  auto o = artifacts::apply_artifact_chunk(s.slot, blocker / "sub", s.chunk(0, "0123", false));
  EXPECT_TRUE(failed(o).starts_with("create dir " + (blocker / "sub").string() + " failed: ")) << failed(o);
  EXPECT_FALSE(s.slot);
}

}  // namespace
}  // namespace node_artifact_checks_test
