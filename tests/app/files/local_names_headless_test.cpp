// Names and paths from the page that become files on this computer. The system reads a path
// only up to a NUL byte: a name holding one is refused by every command that takes one,
// before the node is asked for anything, and the file the cut name would have reached is
// left as it was.
#include <algorithm>

#include "files_fixture.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kReport = marnox::testsupport::node_ids::kB;
constexpr const char* kAttachment = "1b2c3d4e-5f6a-4b7c-8d9e-af0b1c2d3e4f";

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LocalNamesHeadless, ANulByteInANameOrPathIsRefusedAndNothingIsWritten) {
  Linked l;
  ASSERT_TRUE(l.connected);
  l.node.files().put_file("/f", "from the node");
  l.node.files().add_project(demo_project());
  l.node.files().put_project_file(demo_project().id, "p.txt", "from the project");
  const fs::path home = l.host.home() / "mine";
  const fs::path downloads = l.host.cache_home() / "dev.quelt.marnox";
  const fs::path staging = l.tmp() / "marnox-clipboard";
  for (const fs::path& dir : {home, downloads, staging}) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    write_file(dir / "ev", "mine");
  }

  const std::string name = "ev\0il.txt"s;
  const std::string path = (home / "ev").string() + "\0il.txt"s;
  const std::string bad_name = R"(invalid file name "ev\0il.txt": it holds a NUL byte)";
  const std::string bad_path = "invalid path \"" + (home / "ev").string() + R"(\0il.txt": it holds a NUL byte)";
  struct Case {
    const char* command;
    json::object args;
    std::string error;
  };
  const Case cases[] = {
      {"stage_clipboard_file", {{"name", name}, {"dataBase64", "aGk="}}, bad_name},
      // Only the last component is kept, but the NUL in a dropped one is no less refused.
      {"stage_clipboard_file", {{"name", "ev\0/x"s}, {"dataBase64", "aGk="}},
       R"(invalid file name "ev\0/x": it holds a NUL byte)"},
      {"save_file_to_disk", {{"path", path}, {"dataBase64", "aGk="}}, bad_path},
      {"fs_download_to_downloads", {{"srcPath", "/f"}, {"filename", name}}, bad_name},
      {"download_project_file_to_downloads", {{"projectId", kProjectText}, {"srcPath", "p.txt"}, {"filename", name}},
       bad_name},
      {"download_report_attachment_to_downloads",
       {{"reportId", kReport}, {"attachmentId", kAttachment}, {"filename", name}}, bad_name},
      {"fs_download_to_path", {{"srcPath", "/f"}, {"destPath", path}}, bad_path},
      {"download_project_file_to_path", {{"projectId", kProjectText}, {"srcPath", "p.txt"}, {"destPath", path}},
       bad_path},
      {"download_report_attachment_to_path",
       {{"reportId", kReport}, {"attachmentId", kAttachment}, {"destPath", path}}, bad_path},
      // Read rather than written, but the bytes sent would be another file's than the one named.
      {"upload_host_file", {{"projectId", kProjectText}, {"path", "dest"}, {"hostPath", path}, {"requestId", "h"}},
       bad_path},
      {"save_session_host_file", {{"sessionId", kNodeText}, {"hostPath", path}}, bad_path},
  };
  for (const auto& c : cases) {
    auto r = l.host.call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error) << c.command;
  }
  for (const fs::path& dir : {home, downloads, staging}) {
    EXPECT_EQ(read_file(dir / "ev"), "mine") << dir;
    EXPECT_EQ(entries_of(dir), std::vector<std::string>{"ev"}) << dir;
  }
  for (const char* type : {"fs_read_chunk", "read_project_file_chunk", "read_report_attachment_chunk",
                           "upload_project_file", "save_session_file"})
    EXPECT_EQ(l.count(type), 0u) << type;
}

}  // namespace
}  // namespace marnox::files_test
