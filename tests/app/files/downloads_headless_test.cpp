// Chunked downloads through the headless client against the simulated node: the chunk
// requests, the progress events, the file that results, and every way a download fails,
// after which a file that was at the destination is still there as it was.
#include <sys/stat.h>

#include <thread>

#include "files_fixture.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::files_test {
namespace {

namespace fs = std::filesystem;
using testsupport::ChunkFault;
using testsupport::ChunkPlan;
using testsupport::SimFiles;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Progress {
  std::uint64_t received, total;
  bool operator==(const Progress&) const = default;
};

std::vector<Progress> progress_of(Linked& l, const std::string& path) {
  std::vector<Progress> out;
  for (auto& p : l.payloads("kolm:fs-download-progress"))
    if (p.at("path") == path.c_str()) out.push_back({p.at("received").to_number<std::uint64_t>(), p.at("total").to_number<std::uint64_t>()});
  return out;
}

// Files of several sizes, served whole or in short chunks, arrive byte for byte; each
// request asks for 8 MiB at the count received so far.
TEST(DownloadsHeadless, FilesArriveWholeWithOneProgressEventPerChunk) {
  Linked l(std::chrono::milliseconds(400), std::chrono::seconds(20));
  ASSERT_TRUE(l.connected);
  l.node.files().add_project(demo_project());
  struct Case {
    const char* name;
    std::uint64_t size;
    std::uint64_t max_chunk;  // 0: as asked
    bool project;
    std::vector<Progress> progress;
  };
  const std::uint64_t eight = 8 * kMiB;
  const Case cases[] = {
      {"empty", 0, 0, false, {{0, 0}}},
      {"one full chunk", eight, 0, false, {{eight, eight}}},
      {"just past one chunk", eight + 1, 0, true, {{eight, eight + 1}, {eight + 1, eight + 1}}},
      {"short chunks", 10000, 4096, false, {{4096, 10000}, {8192, 10000}, {10000, 10000}}},
      {"project short chunks", 5000, 3000, true, {{3000, 5000}, {5000, 5000}}},
  };
  for (const auto& c : cases) {
    const std::string src = std::string(c.project ? "data/" : "/data/") + c.name;
    if (c.project)
      l.node.files().put_project_generated_file(demo_project().id, src, c.size);
    else
      l.node.files().put_generated_file(src, c.size);
    l.node.files().set_chunk_plan(ChunkPlan{.max_chunk = c.max_chunk});
    const fs::path dest = l.host.home() / (std::string("out-") + std::to_string(c.size));
    auto r = c.project ? l.host.call("download_project_file_to_path",
                                     json::object{{"projectId", kProjectText}, {"srcPath", src}, {"destPath", dest.string()}},
                                     "main", std::chrono::seconds(60))
                       : l.host.call("fs_download_to_path", json::object{{"srcPath", src}, {"destPath", dest.string()}},
                                     "main", std::chrono::seconds(60));
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(read_file(dest), SimFiles::generated_bytes(0, c.size)) << c.name;
    EXPECT_EQ(progress_of(l, src), c.progress) << c.name;
    const auto requests = l.node.files().chunk_requests();
    std::uint64_t offset = 0;
    std::size_t k = requests.size() - c.progress.size();
    for (const auto& p : c.progress) {
      const auto& q = requests.at(k++);
      EXPECT_EQ(q.type, c.project ? "read_project_file_chunk" : "fs_read_chunk") << c.name;
      EXPECT_EQ(q.offset, offset) << c.name;
      EXPECT_EQ(q.len, eight) << c.name;
      EXPECT_EQ(q.path, src) << c.name;
      EXPECT_EQ(q.request_id.size(), 36u) << c.name;
      offset = p.received;
    }
    // Nothing but the file itself is left behind.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(l.host.home()))
      entries += e.path().filename().string().starts_with(".out-");
    EXPECT_EQ(entries, 0u) << c.name;
  }
  // The frame of one chunk request, field by field.
  l.node.files().put_file("/f", "abc");
  ASSERT_TRUE(l.host.call("fs_download_to_path", json::object{{"srcPath", "/f"}, {"destPath", (l.host.home() / "f").string()},
                                                               {"nodeId", kNodeText}})
                  .ok);
  auto frame = json::parse(l.frame("fs_read_chunk", l.count("fs_read_chunk")));
  const std::string id(frame.at("request_id").as_string());
  EXPECT_EQ(json::serialize(frame), R"({"type":"fs_read_chunk","request_id":")" + id +
                                        R"(","path":"/f","offset":0,"len":8388608,"node_id":")" + kNodeText + "\"}");
  EXPECT_EQ(id[14], '4');
  // A destination whose name is as long as a folder takes still has room beside it for the
  // file it is written through.
  for (const std::size_t length : {232u, 233u, 255u}) {
    const fs::path dest = l.host.home() / std::string(length, 'n');
    auto r = l.host.call("fs_download_to_path", json::object{{"srcPath", "/f"}, {"destPath", dest.string()}});
    ASSERT_TRUE(r.ok) << length << ": " << r.error;
    EXPECT_EQ(read_file(dest), "abc") << length;
  }
}

// Every failure ends the download with its text and leaves the destination as it was.
TEST(DownloadsHeadless, FailuresLeaveAnExistingDestinationIntact) {
  Linked l(std::chrono::milliseconds(400), std::chrono::milliseconds(300));
  ASSERT_TRUE(l.connected);
  l.node.files().put_generated_file("/big", 10000);
  struct Case {
    const char* name;
    ChunkPlan plan;
    std::string error;
  };
  const Case cases[] = {
      {"chunk error", {.max_chunk = 4096, .fault = ChunkFault::ChunkError, .fault_at = 1, .error_message = "EIO"}, "EIO"},
      {"empty error text", {.fault = ChunkFault::ChunkError, .error_message = ""}, ""},
      {"empty before end", {.max_chunk = 4096, .fault = ChunkFault::EmptyBeforeEnd, .fault_at = 1},
       "download stalled: empty chunk before end of file"},
      {"wrong offset", {.max_chunk = 4096, .fault = ChunkFault::WrongOffset, .fault_at = 1},
       "chunk at offset 4097 where 4096 was expected"},
      {"early end", {.max_chunk = 4096, .fault = ChunkFault::EarlyEof, .fault_at = 0},
       "download ended at 4096 of 10000 bytes"},
      {"past the total", {.total_size = 100}, "download ended at 10000 of 100 bytes"},
      {"silence", {.max_chunk = 4096, .fault = ChunkFault::Silence, .fault_at = 2}, "timed out waiting for file chunk"},
      {"missing eof", {.fault = ChunkFault::MissingEof}, "timed out waiting for file chunk"},
      {"late chunk", {.delay = std::chrono::milliseconds(600)}, "timed out waiting for file chunk"},
  };
  const fs::path dest = l.host.home() / "kept.txt";
  for (const auto& c : cases) {
    write_file(dest, "precious");
    l.node.files().set_chunk_plan(c.plan);
    auto r = l.host.call("fs_download_to_path", json::object{{"srcPath", "/big"}, {"destPath", dest.string()}});
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(read_file(dest), "precious") << c.name;
    std::size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(l.host.home())) leftovers += e.path().filename().string().starts_with(".kept");
    EXPECT_EQ(leftovers, 0u) << c.name;
  }
  // The late answer, when it comes, is dropped without an event.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  l.node.files().set_chunk_plan({});
  ASSERT_TRUE(l.host.call("fs_download_to_path", json::object{{"srcPath", "/big"}, {"destPath", dest.string()}}).ok);
  EXPECT_EQ(read_file(dest), SimFiles::generated_bytes(0, 10000));

  // Local faults come before any request.
  const auto requests = l.node.files().chunk_requests().size();
  const fs::path missing = l.host.home() / "no-such-dir" / "f";
  EXPECT_EQ(l.host.call("fs_download_to_path", json::object{{"srcPath", "/big"}, {"destPath", missing.string()}}).error,
            "failed to create " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(l.host.call("fs_download_to_path", json::object{{"srcPath", "/big"}, {"destPath", l.host.home().string()}}).error,
            "failed to create " + l.host.home().string() + ": Is a directory (os error 21)");
  EXPECT_EQ(l.host.call("fs_download_to_path", json::object{{"srcPath", "/big"}, {"destPath", dest.string()}, {"nodeId", "x"}})
                .error,
            "invalid node_id: invalid character: found `x` at 0");
  EXPECT_EQ(l.host.call("download_project_file_to_path",
                        json::object{{"projectId", "x"}, {"srcPath", "a"}, {"destPath", dest.string()}})
                .error,
            "invalid character: found `x` at 0");
  EXPECT_EQ(l.node.files().chunk_requests().size(), requests);
}

// The real 60 s wait for a chunk, once.
TEST(DownloadsHeadless, RealChunkWaitIsSixtySeconds) {
  SimNode node;
  HeadlessHost host;
  json::object a{{"addresses", json::array{json::value(node.plain_address())}}, {"token", "node-token"}};
  ASSERT_TRUE(host.call("connect", a).ok);
  node.files().put_file("/f", "x");
  node.files().set_chunk_plan({.fault = ChunkFault::Silence});
  const auto started = std::chrono::steady_clock::now();
  auto r = host.call("fs_download_to_path", json::object{{"srcPath", "/f"}, {"destPath", (host.home() / "f").string()}},
                     "main", std::chrono::seconds(90));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.error, "timed out waiting for file chunk");
  EXPECT_GE(took, std::chrono::seconds(60));
  EXPECT_LT(took, std::chrono::seconds(66));
}

// Into the download directory: the XDG setting when there is one, else the cache folder;
// only the last component of the name, "download" when there is none.
TEST(DownloadsHeadless, ToDownloadsUsesTheUsersDirectoryAndTheLastNameComponent) {
  Linked l;
  ASSERT_TRUE(l.connected);
  l.node.files().put_file("/f", "one");
  l.node.files().add_project(demo_project());
  l.node.files().put_project_file(demo_project().id, "p.txt", "two");
  const fs::path cache_dir = l.host.cache_home() / "dev.quelt.marnox";
  struct Case {
    const char* name;
    const char* user_dirs;  // nullptr: no file
    std::string filename;
    fs::path expected;
  };
  const fs::path home = l.host.home();
  const Case cases[] = {
      {"no settings file", nullptr, "report.pdf", cache_dir / "report.pdf"},
      {"home relative", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "a/b/c.txt", home / "Dl" / "c.txt"},
      {"last line wins", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/old\"\n  XDG_DOWNLOAD_DIR=\"$HOME/new\"\n", "x",
       home / "new" / "x"},
      {"other entries only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "", cache_dir / "download"},
      {"parent component", "XDG_DOWNLOAD_DIR=\"$HOME/With\\\"Quote\"\n", "dir/..", home / "With\"Quote" / "download"},
      {"trailing slash", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "folder/", home / "Dl" / "folder"},
      {"unquoted value is ignored", "XDG_DOWNLOAD_DIR=$HOME/Bare\n", "n", cache_dir / "n"},
  };
  for (const auto& c : cases) {
    fs::remove(l.host.config_home() / "user-dirs.dirs");
    if (c.user_dirs) {
      fs::create_directories(l.host.config_home());
      write_file(l.host.config_home() / "user-dirs.dirs", c.user_dirs);
    }
    auto r = l.host.call("fs_download_to_downloads", json::object{{"srcPath", "/f"}, {"filename", c.filename}});
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.value, c.expected.string().c_str()) << c.name;
    EXPECT_EQ(read_file(c.expected), "one") << c.name;
  }
  const fs::path absolute = home / "abs dir";
  write_file(l.host.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + (home / "abs\\ dir").string() + "\"\n");
  auto r = l.host.call("download_project_file_to_downloads",
                       json::object{{"projectId", kProjectText}, {"srcPath", "p.txt"}, {"filename", "p.txt"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (absolute / "p.txt").string().c_str());
  EXPECT_EQ(read_file(absolute / "p.txt"), "two");
  // A second download of the same name replaces the first.
  l.node.files().put_project_file(demo_project().id, "p.txt", "three");
  ASSERT_TRUE(l.host.call("download_project_file_to_downloads",
                          json::object{{"projectId", kProjectText}, {"srcPath", "p.txt"}, {"filename", "p.txt"}})
                  .ok);
  EXPECT_EQ(read_file(absolute / "p.txt"), "three");
  // A download folder that cannot be made.
  write_file(home / "plain", "a file, not a folder");
  write_file(l.host.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/plain/Dl\"\n");
  EXPECT_EQ(l.host.call("fs_download_to_downloads", json::object{{"srcPath", "/f"}, {"filename", "f"}}).error,
            "failed to create downloads dir: Not a directory (os error 20)");
}

}  // namespace
}  // namespace marnox::files_test
