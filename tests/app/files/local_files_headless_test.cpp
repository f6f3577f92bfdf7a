// Staging, saving and the per-project state through the headless client: nothing here
// needs a link.
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(LocalFilesHeadless, StagingKeepsTheLastNameComponentInAPrivateFolder) {
  HeadlessHost host;
  const fs::path dir = host.tmp_dir() / "marnox-clipboard";
  struct Case {
    const char* name;
    const char* data;
    std::string staged_as;
    std::string content;
  };
  const Case cases[] = {
      {"a/b/pic.png", "AAE=", "pic.png", std::string("\0\1", 2)},
      {"", "", "clipboard-file", ""},
      {"dir/..", "aGk=", "clipboard-file", "hi"},
      {"/", "aGk=", "clipboard-file", "hi"},
      {"notes/.", "aGk=", "notes", "hi"},
      {"pic.png", "aGkh", "pic.png", "hi!"},
  };
  for (const auto& c : cases) {
    auto r = host.call("stage_clipboard_file", json::object{{"name", c.name}, {"dataBase64", c.data}});
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.value, (dir / c.staged_as).string().c_str()) << c.name;
    EXPECT_EQ(read_file(dir / c.staged_as), c.content) << c.name;
    EXPECT_EQ(mode_of(dir / c.staged_as), 0600u) << c.name;
  }
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(host.call("stage_clipboard_file", json::object{{"name", "x"}, {"dataBase64", "aGk"}}).error,
            "invalid base64 payload: Invalid padding");

  // A link planted under a staged name is replaced, not written through.
  const fs::path target = host.home() / "target";
  write_file(target, "untouched");
  fs::create_symlink(target, dir / "planted");
  ASSERT_TRUE(host.call("stage_clipboard_file", json::object{{"name", "planted"}, {"dataBase64", "aGk="}}).ok);
  EXPECT_EQ(read_file(target), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir / "planted"));
  EXPECT_EQ(read_file(dir / "planted"), "hi");

  // A staging folder open to others is refused; so is one that is a link.
  fs::permissions(dir, fs::perms::all);
  EXPECT_EQ(host.call("stage_clipboard_file", json::object{{"name", "x"}, {"dataBase64", "aGk="}}).error,
            "failed to create staging dir: " + dir.string() + " is open to other users");
  fs::remove_all(dir);
  fs::create_directory(host.home() / "elsewhere");
  fs::create_directory_symlink(host.home() / "elsewhere", dir);
  EXPECT_EQ(host.call("stage_clipboard_file", json::object{{"name", "x"}, {"dataBase64", "aGk="}}).error,
            "failed to create staging dir: Not a directory (os error 20)");
}

TEST(LocalFilesHeadless, SavingReplacesWholeOrNotAtAll) {
  HeadlessHost host;
  const fs::path dest = host.home() / "saved.bin";
  write_file(dest, "old content");
  auto r = host.call("save_file_to_disk", json::object{{"path", dest.string()}, {"dataBase64", "bmV3"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(read_file(dest), "new");
  EXPECT_EQ(host.call("save_file_to_disk", json::object{{"path", dest.string()}, {"dataBase64", "bmV"}}).error,
            "invalid base64 payload: Invalid padding");
  EXPECT_EQ(read_file(dest), "new");
  const fs::path missing = host.home() / "nope" / "f";
  EXPECT_EQ(host.call("save_file_to_disk", json::object{{"path", missing.string()}, {"dataBase64", ""}}).error,
            "failed to write " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(host.home() / "nope"));
}

TEST(LocalFilesHeadless, ProjectStateKeepsUsageRunnersAndCommandsPerProject) {
  HeadlessHost host;
  const fs::path file = host.app_config_dir() / "project-ui-state.json";
  const std::string upper = marnox::testsupport::kProjectIdUpper;
  auto usage = host.call("load_project_usage");
  ASSERT_TRUE(usage.ok) << usage.error;
  EXPECT_EQ(json::serialize(usage.value), "{}");

  auto first = host.call("record_project_usage", json::object{{"projectId", upper}});
  auto second = host.call("record_project_usage", json::object{{"projectId", kProjectText}});
  ASSERT_TRUE(first.ok && second.ok) << first.error << second.error;
  EXPECT_EQ(first.value.at("count"), 1);
  EXPECT_EQ(second.value.at("count"), 2);
  EXPECT_GE(second.value.at("last_used_at_ms").to_number<std::int64_t>(),
            first.value.at("last_used_at_ms").to_number<std::int64_t>());

  auto saved = host.call("save_project_runners",
                         json::object{{"projectId", kProjectText},
                                      {"entries", json::array{json::object{{"id", " b "}, {"label", "B"}, {"command", "x"}, {"custom", true}},
                                                              json::object{{"id", "b"}, {"label", "B2"}, {"command", "y"}, {"pinned", true}},
                                                              json::object{{"id", "a"}, {"label", ""}, {"command", "z"}}}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  auto runners = host.call("load_project_runners", json::object{{"projectId", kProjectText}});
  EXPECT_EQ(json::serialize(runners.value),
            R"([{"id":"b","label":"B2","command":"y","cwd":"","custom":false,"pinned":true}])");

  ASSERT_TRUE(host.call("save_project_command_usage",
                        json::object{{"projectId", kProjectText},
                                     {"entries", json::array{json::object{{"command", "ls"}, {"count", 2}},
                                                             json::object{{"command", " ls "}, {"count", 3}, {"pinned", true}},
                                                             json::object{{"command", "LS"}, {"count", 1}}}}})
                  .ok);
  auto commands = host.call("load_project_command_usage", json::object{{"projectId", kProjectText}});
  EXPECT_EQ(json::serialize(commands.value),
            R"([{"command":"LS","count":1,"pinned":false},{"command":"ls","count":5,"pinned":true}])");

  // The file, byte for byte.
  const std::string text = read_file(file);
  const auto stamp = second.value.at("last_used_at_ms").to_number<std::int64_t>();
  EXPECT_EQ(text, std::string("{\n  \"command_usage\": {\n    \"") + kProjectText +
                      "\": [\n      {\n        \"command\": \"LS\",\n        \"count\": 1,\n        \"pinned\": false\n"
                      "      },\n      {\n        \"command\": \"ls\",\n        \"count\": 5,\n        \"pinned\": true\n"
                      "      }\n    ]\n  },\n  \"project_usage\": {\n    \"" + kProjectText +
                      "\": {\n      \"count\": 2,\n      \"last_used_at_ms\": " + std::to_string(stamp) +
                      "\n    }\n  },\n  \"runners\": {\n    \"" + kProjectText +
                      "\": [\n      {\n        \"id\": \"b\",\n        \"label\": \"B2\",\n        \"command\": \"y\",\n"
                      "        \"cwd\": \"\",\n        \"custom\": false,\n        \"pinned\": true\n      }\n    ]\n  }\n}");

  EXPECT_EQ(host.call("forget_project_usage", json::object{{"projectId", "nope"}}).error,
            "invalid character: found `n` at 0");
  EXPECT_EQ(read_file(file), text);
  EXPECT_TRUE(host.call("forget_project_usage", json::object{{"projectId", kProjectText}}).ok);
  EXPECT_EQ(json::serialize(host.call("load_project_usage").value), "{}");
  EXPECT_EQ(host.call("save_project_runners", json::object{{"projectId", kProjectText}, {"entries", json::array{json::object{{"id", "a"}}}}})
                .error.rfind("invalid args `entries` for command `save_project_runners`: ", 0),
            0u);
}

// A state file that does not decode is moved aside before the next save replaces it, and
// the setting names another file.
TEST(LocalFilesHeadless, CorruptStateFileIsMovedAsideAndTheSettingNamesTheFile) {
  HeadlessHost probe;
  const fs::path custom = probe.home() / "elsewhere" / "state.json";
  HeadlessHost::Options o;
  o.home = probe.home();
  o.env["KOLM_PROJECT_UI_STATE_PATH"] = custom.string();
  HeadlessHost host(o);
  fs::create_directories(custom.parent_path());
  write_file(custom, R"({"project_usage":{"x":{"count":"1"}}})");
  EXPECT_EQ(json::serialize(host.call("load_project_usage").value), "{}");
  auto r = host.call("record_project_usage", json::object{{"projectId", kProjectText}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.at("count"), 1);
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(custom.parent_path()))
    if (e.path().filename().string().starts_with("state.json.corrupt-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), R"({"project_usage":{"x":{"count":"1"}}})");
  EXPECT_FALSE(fs::exists(probe.app_config_dir() / "project-ui-state.json"));
}

}  // namespace
}  // namespace marnox::files_test
