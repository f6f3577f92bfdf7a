// Names and paths from the page that become files on this computer. The system reads a path
// only up to a NUL byte, and a string holding a lone surrogate is no text: every command that
// takes a path or a name refuses such a one, and the other malformed ones, with the text it
// gives for that step, before the node is asked for anything; nothing is created or read,
// and the file a cut name would have reached is left as it was. So is a name or path longer
// than the system takes, which would otherwise fail only once the whole file was fetched.
#include <algorithm>
#include <functional>
#include <set>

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

// What a folder holds, or nothing when it is missing.
std::optional<std::set<std::string>> held_by(const fs::path& dir) {
  if (!fs::exists(dir)) return std::nullopt;
  const auto entries = entries_of(dir);
  return std::set<std::string>(entries.begin(), entries.end());
}

// The folders one host writes into: the folder of the paths given, its download folder and
// its staging folder.
struct Folders {
  fs::path given;
  fs::path downloads;
  fs::path staging;
};

TEST(LocalNamesHeadless, NamesAndPathsLongerThanTheSystemTakesAreRefusedBeforeAnythingIsFetched) {
  // Short folders, for names at and past the longest a folder takes.
  Linked near;
  ASSERT_TRUE(near.connected);
  // A deep folder, for whole paths at and past the longest the system reads (4095 bytes): a
  // name under it reaches that length while its folder still takes it. The second host's
  // temporary folder, which holds the staging folder, is there too; it goes with the first
  // host's home.
  fs::path deep = near.host.home();
  while (deep.string().size() < 3840) deep /= std::string(100, 'd');
  fs::create_directories(deep / "tmp");
  fs::create_directories(deep / "given");
  Linked far(std::chrono::milliseconds(400), std::chrono::milliseconds(400), true,
             {{"TMPDIR", (deep / "tmp").string()}});
  ASSERT_TRUE(far.connected);
  fs::create_directories(far.host.config_home());
  write_file(far.host.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + (deep / "downloads").string() + "\"\n");

  const Folders near_folders = {near.host.home() / "given", near.host.cache_home() / "dev.quelt.marnox",
                                near.tmp() / "marnox-clipboard"};
  // The deep host's download and staging folders are not there yet: a refusal makes neither.
  const Folders far_folders = {deep / "given", deep / "downloads", deep / "tmp" / "marnox-clipboard"};
  // A file under the first 255 bytes of the longer names, which a cut name would reach.
  const std::string cut(255, 'n');
  for (const fs::path& dir : {near_folders.given, near_folders.downloads, near_folders.staging}) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    write_file(dir / cut, "mine");
  }
  for (Linked* l : {&near, &far}) {
    l->node.files().put_file("/f", "from the node");
    l->node.files().add_project(demo_project());
    l->node.files().put_project_file(demo_project().id, "p.txt", "from the project");
    l->node.tasks().add_attachment(protocol::Uuid::parse(kReport).value(), protocol::Uuid::parse(kAttachment).value(),
                                   "from the report");
  }

  struct Writer {
    const char* name;
    const char* key;
    json::object rest;
    fs::path Folders::*into;
    std::string written;
    // The refusal of the file at `path`, for the system's reason `why`.
    std::function<std::string(const std::string& path, const std::string& why)> refusal;
  };
  auto text = [](const char* head) {
    return [head](const std::string& path, const std::string& why) { return head + path + ": " + why; };
  };
  auto staged = [](const std::string&, const std::string& why) { return "failed to stage file: " + why; };
  const auto created = text("failed to create ");
  const json::object project = {{"projectId", kProjectText}, {"srcPath", "p.txt"}};
  const json::object report = {{"reportId", kReport}, {"attachmentId", kAttachment}};
  const Writer writers[] = {
      {"save_file_to_disk", "path", {{"dataBase64", "aGk="}}, &Folders::given, "hi", text("failed to write ")},
      {"fs_download_to_path", "destPath", {{"srcPath", "/f"}}, &Folders::given, "from the node", created},
      {"download_project_file_to_path", "destPath", project, &Folders::given, "from the project", created},
      {"download_report_attachment_to_path", "destPath", report, &Folders::given, "from the report", created},
      {"stage_clipboard_file", "name", {{"dataBase64", "aGk="}}, &Folders::staging, "hi", staged},
      {"fs_download_to_downloads", "filename", {{"srcPath", "/f"}}, &Folders::downloads, "from the node", created},
      {"download_project_file_to_downloads", "filename", project, &Folders::downloads, "from the project", created},
      {"download_report_attachment_to_downloads", "filename", report, &Folders::downloads, "from the report", created},
  };

  // A name of `bytes` bytes of two-byte characters (and one ASCII letter for an odd count).
  auto multibyte = [](std::size_t bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes / 2; ++i) s += "\xc3\xa9";
    if (bytes % 2) s += 'a';
    return s;
  };
  // The name that makes a path in `dir` exactly `bytes` long.
  auto to_length = [](const fs::path& dir, std::size_t bytes) { return std::string(bytes - dir.string().size() - 1, 'q'); };

  struct Case {
    Linked* host;
    std::string name;
    bool saved;
  };
  auto cases_for = [&](const fs::path& dir) {
    // The refusals first: the deep folders they find missing must still be missing after them.
    return std::vector<Case>{
        {&near, std::string(256, 'n'), false},
        {&near, std::string(300, 'n'), false},
        {&near, multibyte(256), false},
        {&far, to_length(dir, 4096), false},
        {&near, std::string(255, 'k'), true},
        {&near, multibyte(255), true},
        {&far, to_length(dir, 4095), true},
    };
  };
  const std::string too_long = "File name too long (os error 36)";
  auto chunk_requests = [](Linked& l) {
    return l.count("fs_read_chunk") + l.count("read_project_file_chunk") + l.count("read_report_attachment_chunk");
  };
  for (const auto& w : writers) {
    auto folder = [&](const Folders& f) { return f.*w.into; };
    // The deep cases' names are measured in the deep folder of this command.
    for (const auto& c : cases_for(folder(far_folders))) {
      const fs::path dir = folder(c.host == &near ? near_folders : far_folders);
      const fs::path file = dir / c.name;
      // A deep case's name is one its folder takes: only the whole path is too long.
      if (c.host == &far) {
        ASSERT_LE(c.name.size(), 255u);
      }
      json::object args = w.rest;
      args[w.key] = w.into == &Folders::given ? file.string() : c.name;
      SCOPED_TRACE(std::string(w.name) + ": a name of " + std::to_string(c.name.size()) + " bytes, a path of " +
                   std::to_string(file.string().size()));
      const auto before = held_by(dir);
      const std::size_t asked = chunk_requests(*c.host);
      const auto r = c.host->host.call(w.name, args);
      if (!c.saved) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, w.refusal(file.string(), too_long));
        EXPECT_EQ(chunk_requests(*c.host), asked);
        EXPECT_EQ(held_by(dir), before);
        continue;
      }
      ASSERT_TRUE(r.ok) << r.error;
      // The name commands answer where the file landed.
      if (w.into != &Folders::given) {
        EXPECT_EQ(r.value, json::value(file.string()));
      }
      EXPECT_EQ(read_file(file), w.written);
      auto expected = before.value_or(std::set<std::string>{});
      expected.insert(c.name);
      EXPECT_EQ(held_by(dir), expected);
    }
  }
  for (const fs::path& dir : {near_folders.given, near_folders.downloads, near_folders.staging})
    EXPECT_EQ(read_file(dir / cut), "mine") << dir;
}

}  // namespace
}  // namespace marnox::files_test
