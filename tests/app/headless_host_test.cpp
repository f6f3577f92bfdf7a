// The back end as a black box: the headless host started like the client, talking JSON
// lines, with private HOME and XDG folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include <boost/json.hpp>

#include "app_test_util.hpp"
#include "marnox/testsupport/fd_lister.hpp"
#include "marnox/testsupport/headless_host.hpp"

using marnox::testsupport::HeadlessHost;
namespace json = boost::json;
namespace fs = std::filesystem;
using namespace marnox::app;

TEST(HeadlessHost, AnswersCommandsAndEndsWithStdin) {
  HeadlessHost host;
  auto unknown = host.call("no_such_command");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Command no_such_command not found");
  auto snap = host.call("get_connection_snapshot");
  ASSERT_TRUE(snap.ok);
  EXPECT_FALSE(snap.value.at("connected").as_bool());
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0));
  EXPECT_TRUE(host.stray_lines().empty()) << host.stray_lines()[0];
}

TEST(HeadlessHost, StartUpCreatesPrivateConfigFolderAndTheLog) {
  // The folder opener is a stand-in that reports what it was given.
  test::TempDir tmp;
  fs::create_symlink(marnox::testsupport::fd_lister_path(), tmp.path / "xdg-open");
  HeadlessHost::Options o;
  o.env["PATH"] = tmp.path.string() + ":" + std::getenv("PATH");
  o.env["FD_LISTER_DIR"] = tmp.path.string();
  HeadlessHost host(std::move(o));
  // The writer runs in the background; its first line reaches the file within a moment.
  bool init_line = false;
  for (int attempt = 0; attempt < 50 && !init_line; ++attempt) {
    auto log = host.call("read_app_log", json::object{{"limit", 50}});
    ASSERT_TRUE(log.ok) << log.error;
    for (auto& l : log.value.as_array())
      init_line |= std::string(l.as_string()).find("logging initialized - log dir: " + host.log_dir().string()) !=
                   std::string::npos;
    if (!init_line) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(init_line);
  auto dir = host.call("open_log_folder");
  ASSERT_TRUE(dir.ok) << dir.error;
  EXPECT_EQ(dir.value.as_string(), host.log_dir().string());
  // The opener gets the folder, and nothing of the client's but its standard streams: not
  // the log file it has open.
  auto opened = marnox::testsupport::lister_reports(tmp.path, "xdg-open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].args, std::vector<std::string>{host.log_dir().string()});
  std::set<int> held;
  for (const auto& [fd, target] : opened[0].fds) held.insert(fd);
  EXPECT_EQ(held, (std::set<int>{0, 1, 2})) << marnox::testsupport::describe(opened[0]);
  struct stat st{};
  ASSERT_EQ(::stat(host.app_config_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(host.call("clear_app_log").ok);
  auto cleared = host.call("read_app_log");
  ASSERT_TRUE(cleared.ok);
  for (auto& l : cleared.value.as_array()) EXPECT_EQ(std::string(l.as_string()).find("logging initialized"), std::string::npos);
}

TEST(HeadlessHost, WindowsAndTheirEventsInOrder) {
  HeadlessHost host;
  auto open = host.call("open_detached_window",
                        json::parse(R"({"request":{"kind":"note","resourceId":"abc","title":"Notes"}})"));
  ASSERT_TRUE(open.ok) << open.error;
  EXPECT_EQ(open.value.as_string(), "detached-note-af43a0ec4a7088a0");
  ASSERT_TRUE(host.wait_event("kolm:detached-window-opened"));
  auto ctx = host.call("get_detached_window_context", json::object{}, "detached-note-af43a0ec4a7088a0");
  ASSERT_TRUE(ctx.ok);
  EXPECT_EQ(json::serialize(ctx.value), R"({"kind":"note","resourceId":"abc","title":"Notes","profileScope":null,)"
                                        R"("nodeId":null,"label":"detached-note-af43a0ec4a7088a0"})");
  host.close_window("detached-note-af43a0ec4a7088a0");
  ASSERT_TRUE(host.wait_event("kolm:detached-window-closed"));
  ASSERT_TRUE(host.call("open_detached_window",
                        json::parse(R"({"request":{"kind":"chat","resourceId":"c","title":"Chat"}})")).ok);
  host.close_window("main");
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0)) << "closing main ends the process";
  EXPECT_EQ(host.count_events("kolm:detached-window-closed"), 2u);
  auto evs = host.events();
  std::vector<std::string> names;
  for (auto& e : evs)
    if (e.name.rfind("kolm:", 0) == 0) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"kolm:detached-window-opened", "kolm:detached-window-closed",
                                             "kolm:detached-window-opened", "kolm:detached-window-closed"}));
}

TEST(HeadlessHost, ProfilesPathFromTheLegacyVariable) {
  test::TempDir dir;
  auto file = dir.path / "p.json";
  test::write_file(file, "garbage");
  HeadlessHost::Options opts;
  opts.env["KOLM_PROFILES_PATH"] = file.string();
  HeadlessHost host(opts);
  ASSERT_TRUE(host.call("get_connection_snapshot").ok);
  host.close_stdin();
  ASSERT_EQ(host.wait_exit(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(file)) << "the unreadable file was moved aside";
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path)) aside += e.path().filename().string().rfind("p.json.corrupt-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

TEST(HeadlessHost, CommandsRunConcurrently) {
  HeadlessHost host;
  std::vector<long> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(host.send("get_connection_snapshot"));
  for (auto id : ids) EXPECT_TRUE(host.wait_answer(id).ok);
}

// A profiles path that is a directory must not stop the client: it starts, has no
// profiles, and a save says why it cannot write there.
TEST(HeadlessHost, ProfilesPathThatIsADirectory) {
  test::TempDir d;
  const fs::path where = d.path / "profiles-dir";
  fs::create_directories(where);
  HeadlessHost::Options opts;
  opts.env["MARNOX_PROFILES_PATH"] = where.string();
  HeadlessHost host(opts);
  auto listed = host.call("get_profiles");
  ASSERT_TRUE(listed.ok) << listed.error;
  EXPECT_EQ(listed.value, json::array{});
  json::object profile{{"name", "home"}, {"token", "t"}};
  auto saved = host.call("save_profile", json::object{{"profile", profile}});
  ASSERT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "failed to save profiles to " + where.string() + ": Is a directory (os error 21)");
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0));
  EXPECT_TRUE(fs::is_directory(where));
}

// A reader may hand the host a non-blocking pipe (the flag goes with the pipe, not with
// one end's descriptor). Full, it is not gone: every answer arrives once it is read.
TEST(HeadlessHost, ANonBlockingStdoutThatFillsUpLosesNothing) {
  HeadlessHost::Options o;
  o.nonblocking_stdout = true;
  o.read_later = true;
  HeadlessHost host(std::move(o));
  // Requests without a command are answered at once; their answers are more than the
  // pipe holds (1 MiB at most) while nothing is read.
  constexpr long kRequests = 40000;
  for (long id = 1; id <= kRequests; ++id) host.send_line("{\"id\":" + std::to_string(id) + "}");
  host.start_reading();
  for (long id = 1; id <= kRequests; ++id) {
    auto a = host.wait_answer(id);
    ASSERT_FALSE(a.ok);
    ASSERT_EQ(a.error, "request without \"cmd\"") << id;
  }
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0));
  EXPECT_TRUE(host.stray_lines().empty());
}

// A stdout that fails (a full device, a pipe whose reader is gone) is told on stderr and
// ends the host with a status that is no success, instead of the host answering no one
// until its input ends and then ending as if all was well.
TEST(HeadlessHost, AStdoutThatFailsEndsTheHostWithTheReason) {
  ::signal(SIGPIPE, SIG_IGN);  // inherited: the host meets the pipe's error, not the signal
  const struct {
    const char* how;
    const char* script;  // $0 the host, $1 its stderr, $2 where its exit status goes
    const char* reason;
  } cases[] = {
      {"a full device", R"("$0" >/dev/full 2>"$1"; echo $? >"$2")", "No space left on device (os error 28)"},
      {"a pipe whose reader is gone", R"({ "$0" 2>"$1"; echo $? >"$2"; } | true)", "Broken pipe (os error 32)"},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    const auto err = tmp.path / "stderr", status = tmp.path / "status";
    HeadlessHost::Options o;
    o.executable = "/bin/sh";
    o.args = {"-c", c.script, marnox::testsupport::headless_path().string(), err.string(), status.string()};
    HeadlessHost host(std::move(o));
    // Requests until one's answer meets the failure (the pipe's reader may still be
    // ending); the host's input stays open.
    std::optional<int> ended;
    for (int i = 0; i < 200 && !ended; ++i) {
      (void)host.send("get_connection_snapshot");
      ended = host.wait_exit(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ended) << c.how << ": the host answers on";
    EXPECT_EQ(test::read_file(status), "1\n") << c.how;
    const std::string said = test::read_file(err);
    EXPECT_NE(said.find(std::string("marnox-headless: writing stdout failed: ") + c.reason + "\n"), std::string::npos)
        << c.how << ": " << said;
  }
}

// An answer the host knows at once (a line without a command) still goes out behind the
// events emitted before it, as a command's answer does: here the event of a window closed
// by the line just before it, which the loop may not have delivered yet when the second
// line is read. The two go in one write, so both are often taken in one turn.
TEST(HeadlessHost, AnAnswerMadeAtOnceFollowsTheEventsEmittedBeforeIt) {
  HeadlessHost host;
  constexpr int kRounds = 20;
  std::vector<std::string> labels;
  for (int i = 0; i < kRounds; ++i) {
    auto open = host.call("open_detached_window",
                          json::object{{"request", json::object{{"kind", "note"},
                                                                {"resourceId", "r" + std::to_string(i)},
                                                                {"title", "Notes"}}}});
    ASSERT_TRUE(open.ok) << open.error;
    labels.emplace_back(open.value.as_string());
  }
  for (int i = 0; i < kRounds; ++i)
    host.send_line(json::serialize(json::object{{"close_window", labels[i]}}) + "\n{\"id\":" +
                   std::to_string(1000 + i) + "}");
  ASSERT_TRUE(host.wait_event("kolm:detached-window-closed", kRounds));
  const auto events = host.events();
  for (int i = 0; i < kRounds; ++i) {
    const auto answer = host.wait_answer(1000 + i);
    EXPECT_EQ(answer.error, "request without \"cmd\"");
    std::optional<std::size_t> closed;
    for (const auto& e : events)
      if (e.name == "kolm:detached-window-closed" && e.payload.at("label") == json::value(labels[i])) closed = e.line;
    ASSERT_TRUE(closed) << labels[i];
    EXPECT_LT(*closed, answer.line) << "the answer to line " << i << " came before the event emitted before it";
  }
}

// A line that is no request is refused under its id when the id can be read, so that the
// caller can match the refusal to its call; a string holding a lone surrogate, which a page's
// serialiser writes as an escape, leaves the line readable, and only the argument that holds
// it is refused, as the dispatcher refuses it for a page.
TEST(HeadlessHost, ALineItCannotReadIsRefusedUnderItsId) {
  HeadlessHost host;
  struct Case {
    std::string line;  // {id} stands for the line's id
    std::string error;
  };
  const std::string not_text =
      "invalid value: a lone surrogate in a string, expected Unicode text";
  const Case cases[] = {
      {R"({"id":{id},"cmd":"get_app_version","args":{"a":})", "malformed request line"},
      {R"({"id":{id},"cmd":"get_app_version","args":{"a":"unclosed)", "malformed request line"},
      {R"({"id":{id},"cmd":"get_app_version"} trailing)", "malformed request line"},
      {R"({"id":{id},"cmd":"get_app_version","args":"\ud800"x})", "malformed request line"},
      {R"({"cmd":"x","id":{id},"id":{id})", "malformed request line"},
      {R"({"id":{id},"cmd":"stage_clipboard_file","args":{"name":"\udc80","dataBase64":"aGk="}})",
       "invalid args `name` for command `stage_clipboard_file`: " + not_text},
      {R"({"id":{id},"cmd":"rename_profile","args":{"oldName":"a\uDC80b","newName":"n"},"window":"main"})",
       "invalid args `oldName` for command `rename_profile`: " + not_text},
      // Only the arguments may hold one.
      {R"({"id":{id},"cmd":"get_app_\udc80"})", "malformed request line"},
      {R"({"id":{id},"cmd":"get_app_version","window":"\udc80"})", "malformed request line"},
  };
  for (const auto& c : cases) {
    const long id = host.take_id();
    std::string line = c.line;
    for (std::size_t at; (at = line.find("{id}")) != std::string::npos;) line.replace(at, 4, std::to_string(id));
    host.send_line(line);
    const auto answer = host.wait_answer(id);
    EXPECT_FALSE(answer.ok) << line;
    EXPECT_EQ(answer.error, c.error) << line;
  }
  // Without an id it can read, the refusal has none.
  for (const char* line : {"not json", R"({"id":)", R"({"cmd":"x"} x)", R"({"id":"\udc80","cmd":)"})
    host.send_line(line);
  const auto version = host.call("get_app_version");  // after the refusals above
  ASSERT_TRUE(version.ok) << version.error;
  const auto stray = host.stray_lines();
  EXPECT_EQ(stray, std::vector<std::string>(4, R"({"id":null,"err":"malformed request line"})"));
  EXPECT_FALSE(fs::exists(host.tmp_dir() / "marnox-clipboard"));
}
