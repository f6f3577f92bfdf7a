// Names and paths from the page that become files on this computer. The system reads a path
// only up to a NUL byte, and a string holding a lone surrogate is no text: every command that
// takes a path or a name refuses such a one, and the other malformed ones, with the text it
// gives for that step, before the node is asked for anything; nothing is created or read,
// and the file a cut name would have reached is left as it was.
#include <algorithm>
#include <functional>

#include "files_fixture.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kReport = marnox::testsupport::node_ids::kB;
constexpr const char* kAttachment = "1b2c3d4e-5f6a-4b7c-8d9e-af0b1c2d3e4f";
// Stands for a lone surrogate's escape, which no JSON value here can hold, in a case's text.
constexpr std::string_view kLone = "@lone@";
const std::string kNul = "file name contains a NUL byte";
const std::string kNotText = "invalid value: a lone surrogate in a string, expected Unicode text";

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A command that takes a local path or name under `key`, with the text of the step that
// refuses one: from the value given (or the path it makes) and the system's reason.
struct Command {
  const char* name;
  const char* key;
  json::object rest;
  std::function<std::string(const std::string& given, const std::string& why)> refusal;
};

TEST(LocalNamesHeadless, MalformedNamesAndPathsAreRefusedWithTheCommandsTexts) {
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

  auto text = [](const char* head) {
    return [head](const std::string& given, const std::string& why) { return head + given + ": " + why; };
  };
  auto in_downloads = [&](const std::string& name, const std::string& why) {
    return "failed to create " + (downloads / name).string() + ": " + why;
  };
  const json::object project = {{"projectId", kProjectText}, {"srcPath", "p.txt"}};
  const json::object report = {{"reportId", kReport}, {"attachmentId", kAttachment}};
  const Command paths[] = {
      {"save_file_to_disk", "path", {{"dataBase64", "aGk="}}, text("failed to write ")},
      {"fs_download_to_path", "destPath", {{"srcPath", "/f"}}, text("failed to create ")},
      {"download_project_file_to_path", "destPath", project, text("failed to create ")},
      {"download_report_attachment_to_path", "destPath", report, text("failed to create ")},
      // Read rather than written, but the bytes sent would be another file's than the one named.
      {"upload_host_file", "hostPath", {{"projectId", kProjectText}, {"path", "dest"}, {"requestId", "h"}},
       text("cannot read ")},
      {"save_session_host_file", "hostPath", {{"sessionId", kNodeText}}, text("cannot read ")},
  };
  const Command names[] = {
      {"stage_clipboard_file", "name", {{"dataBase64", "aGk="}},
       [](const std::string&, const std::string& why) { return "failed to stage file: " + why; }},
      {"fs_download_to_downloads", "filename", {{"srcPath", "/f"}}, in_downloads},
      {"download_project_file_to_downloads", "filename", project, in_downloads},
      {"download_report_attachment_to_downloads", "filename", report, in_downloads},
  };

  // Only the client's own folders open, each by its path as listed.
  const Command storage = {"open_client_storage_folder", "path", {}, [](const std::string&, const std::string&) {
                             return std::string("path is not a Marnox client storage location");
                           }};

  struct Case {
    const Command* command;
    std::string given;  // kLone where the lone surrogate stands
    std::string error;
  };
  std::vector<Case> cases;
  const std::string nul_path = (home / "ev").string() + "\0il.txt"s;
  const std::string missing = (home / "no" / "such.txt").string();
  for (const auto& c : paths) {
    cases.push_back({&c, nul_path, c.refusal(nul_path, kNul)});
    cases.push_back({&c, (home / "ev").string() + std::string(kLone), ""});
  }
  for (const auto& given : {nul_path, ""s, missing, home.string()}) cases.push_back({&storage, given, storage.refusal("", "")});
  cases.push_back({&storage, home.string() + std::string(kLone), ""});
  for (const auto& c : names) {
    cases.push_back({&c, "ev\0il.txt"s, c.refusal("ev\0il.txt"s, kNul)});
    // Only the last component is kept, but the NUL in a dropped one is no less refused.
    cases.push_back({&c, "ev\0/x"s, c.refusal("x", kNul)});
    cases.push_back({&c, "ev" + std::string(kLone), ""});
  }
  // The other malformed paths, each refused where the system refuses it.
  const std::string enoent = "No such file or directory (os error 2)";
  const std::string eisdir = "Is a directory (os error 21)";
  for (const auto& c : paths) {
    const bool session = std::string_view(c.name) == "save_session_host_file";
    const std::string absent = session ? "No such file or directory" : enoent;
    cases.push_back({&c, "", c.refusal("", absent)});
    cases.push_back({&c, missing, c.refusal(missing, absent)});
    cases.push_back({&c, home.string(), session ? "not a file: " + home.string() : c.refusal(home.string(), eisdir)});
  }

  for (auto& c : cases) {
    json::object args = c.command->rest;
    args[c.command->key] = c.given;
    std::string args_text = json::serialize(args);
    if (const auto at = args_text.find(kLone); at != std::string::npos) {
      args_text.replace(at, kLone.size(), R"(\udc80)");
      c.error = "invalid args `" + std::string(c.command->key) + "` for command `" + c.command->name + "`: " + kNotText;
    }
    SCOPED_TRACE(std::string(c.command->name) + " " + args_text);
    const auto r = l.host.wait_answer(l.host.send_text(c.command->name, args_text));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  for (const fs::path& dir : {home, downloads, staging}) {
    EXPECT_EQ(read_file(dir / "ev"), "mine") << dir;
    EXPECT_EQ(entries_of(dir), std::vector<std::string>{"ev"}) << dir;
  }
  EXPECT_EQ(entries_of(l.host.home()), (std::vector<std::string>{"cache", "config", "data", "mine", "tmp"}));
  for (const char* type : {"fs_read_chunk", "read_project_file_chunk", "read_report_attachment_chunk",
                           "upload_project_file", "save_session_file"})
    EXPECT_EQ(l.count(type), 0u) << type;
}

}  // namespace
}  // namespace marnox::files_test
