// The dispatcher's rules and the shell's own commands, driven through the framework.
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>

#include "app_test_util.hpp"
#include "marnox/app/app_log.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/remote_diagnostics.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/testsupport/ids.hpp"
#include "shell_fixture.hpp"

using namespace marnox;
using namespace marnox::app;
namespace json = boost::json;
namespace fs = std::filesystem;

TEST(Dispatcher, NamesMatchExactly) {
  test::Shell s;
  for (auto* name : {"List_detached_windows", "list_detached_windows ", "list_detached_window", "x"}) {
    auto out = s.invoke("main", name);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, std::string("Command ") + name + " not found");
  }
}

TEST(Dispatcher, ArgumentRules) {
  app_log::set_log_dir_for_tests(std::string("log unavailable in this test"));
  test::Shell s;
  struct Case {
    const char* cmd;
    json::value args;
    std::string error;  // empty: the argument reading passed (the body's own answer follows)
  };
  const std::vector<Case> cases = {
      {"read_app_log", json::object{{"limit", -1}},
       "invalid args `limit` for command `read_app_log`: invalid value: integer `-1`, expected u32"},
      {"read_app_log", json::object{{"limit", 4294967296LL}},
       "invalid args `limit` for command `read_app_log`: invalid value: integer `4294967296`, expected u32"},
      {"read_app_log", json::object{{"limit", "3"}},
       "invalid args `limit` for command `read_app_log`: invalid type: string \"3\", expected u32"},
      {"read_app_log", json::object{{"limit", nullptr}}, ""},
      {"read_app_log", json::object{}, ""},
      {"show_native_notification", json::object{{"body", "b"}, {"target", "t"}, {"silent", false}},
       "invalid args `title` for command `show_native_notification`: command show_native_notification missing "
       "required key title"},
      {"show_native_notification", json::object{{"title", "a"}, {"body", "b"}, {"target", "t"}, {"silent", "no"}},
       "invalid args `silent` for command `show_native_notification`: invalid type: string \"no\", expected a boolean"},
      {"focus_detached_window", json::object{{"label", 5}},
       "invalid args `label` for command `focus_detached_window`: invalid type: integer `5`, expected a string"},
      {"send_frontend_diagnostics_response", json::object{{"requestId", "r"}, {"lines", json::array{"a", 1}}},
       "invalid args `lines` for command `send_frontend_diagnostics_response`: invalid type: integer `1`, expected a string"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + json::serialize(c.args));
    auto out = s.invoke("main", c.cmd, c.args);
    if (c.error.empty()) {
      EXPECT_EQ(out.error, "log unavailable in this test");
    } else {
      ASSERT_FALSE(out.ok);
      EXPECT_EQ(out.error, c.error);
    }
  }
  app_log::set_log_dir_for_tests(std::nullopt);
}

TEST(Dispatcher, BytesPayloadFailsEveryKeyedArgument) {
  auto state = AppState::create();
  std::promise<CommandResult> p;
  Call call;
  call.command = "focus_detached_window";
  call.bytes_payload = true;
  call.answer = [&](CommandResult r) { p.set_value(std::move(r)); };
  ASSERT_TRUE(dispatch(state, nullptr, std::move(call)));
  auto r = p.get_future().get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "invalid args `label` for command `focus_detached_window`: command focus_detached_window expected a value "
            "for key label but the IPC call used a bytes payload");
}

TEST(Dispatcher, SynchronousCommandsAnswerWhileEveryWorkerIsBusy) {
  test::Shell s;
  auto n = Runtime::get().worker_count();
  // Shared with the workers: they wake and unlock after this test has returned.
  struct Hold {
    explicit Hold(std::size_t n) : busy(static_cast<std::ptrdiff_t>(n)) {}
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::latch busy;
  };
  auto hold = std::make_shared<Hold>(n);
  for (std::size_t i = 0; i < n; ++i)
    asio::post(Runtime::get().executor(), [hold] {
      hold->busy.count_down();
      std::unique_lock lk(hold->m);
      hold->cv.wait(lk, [&] { return hold->release; });
    });
  hold->busy.wait();
  auto out = s.invoke("main", "list_detached_windows");
  {
    std::lock_guard lk(hold->m);
    hold->release = true;
  }
  hold->cv.notify_all();
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(out.value.as_array().empty());
}

TEST(Snapshot, WithoutAndWithALink) {
  test::Shell s;
  protocol::SessionInfo cached;
  cached.id = *protocol::Uuid::parse(marnox::testsupport::node_ids::kA);
  cached.name = "s1";
  cached.working_dir = "/w";
  *s.state->session_cache.write_blocking() = {cached};
  // The cached record as its JSON value writes it: keys in order, absent members left out.
  const std::string session =
      R"({"agent_working":false,"attached_clients":0,"awaiting_input":false,"created_at":"1970-01-01T00:00:00Z",)"
      R"("hidden":false,"id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab","is_team_leader":false,"kind":{"type":"claude"},)"
      R"("last_active":"1970-01-01T00:00:00Z","mode":"pty","model":null,"name":"s1","provider":"claude",)"
      R"("working_dir":"/w"})";
  auto out = s.invoke("main", "get_connection_snapshot");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(json::serialize(out.value),
            R"({"connected":false,"address":null,"activeProfileName":null,"daemonVersion":null,)"
            R"("daemonPlatform":null,"connectionId":null,"sessions":[)" +
                session + "]}");
  ActiveConnection c;
  c.address = "10.0.0.5:9178";
  c.daemon_version = "1.15.6";
  c.generation = s.state->next_generation();
  ASSERT_TRUE(test::run(s.state->install_connection(std::move(c), std::string("conn-9"))).has_value());
  auto linked = s.invoke("main", "get_connection_snapshot");
  ASSERT_TRUE(linked.ok);
  EXPECT_EQ(json::serialize(linked.value),
            R"({"connected":true,"address":"10.0.0.5:9178","activeProfileName":null,"daemonVersion":"1.15.6",)"
            R"("daemonPlatform":null,"connectionId":"conn-9","sessions":[)" +
                session + "]}");
}

TEST(FrontendDiagnostics, ExactlyOneAnswerPerRequest) {
  test::Shell s;
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  auto args = json::object{{"requestId", id}, {"lines", json::array{}}, {"error", "no console"}};
  auto bad = s.invoke("main", "send_frontend_diagnostics_response",
                      json::object{{"requestId", "nope"}, {"lines", json::array{}}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.rfind("invalid request_id: ", 0), 0u);
  auto uuid = *protocol::Uuid::parse(id);
  s.state->room<app::ws::FrontendDiagnosticsRequests>().pending.lock_blocking()->insert(uuid);
  // Pending and no link: the id is used up and the send's error comes back.
  auto first = s.invoke("main", "send_frontend_diagnostics_response", args);
  EXPECT_EQ(first.error, "not connected to daemon");
  EXPECT_TRUE(s.state->room<app::ws::FrontendDiagnosticsRequests>().pending.lock_blocking()->empty());
  // No longer pending: answered with null, nothing sent.
  auto second = s.invoke("main", "send_frontend_diagnostics_response", args);
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.value.is_null());
}

TEST(ClientStorage, RootsAreMeasuredAndOnlyRootsOpen) {
  test::Shell s;
  auto data_home = fs::path(std::getenv("XDG_DATA_HOME"));
  auto config_home = fs::path(std::getenv("XDG_CONFIG_HOME"));
  std::error_code ec;
  fs::remove_all(data_home / "dev.quelt.marnox", ec);
  test::write_file(data_home / "dev.quelt.marnox" / "f", std::string(100, 'x'));
  auto out = s.invoke("main", "get_client_storage_info");
  ASSERT_TRUE(out.ok) << out.error;
  auto& locs = out.value.at("locations").as_array();
  std::vector<std::string> labels;
  for (auto& l : locs) labels.emplace_back(l.at("label").as_string());
  EXPECT_EQ(labels, (std::vector<std::string>{"App data", "Configuration", "Cache", "Logs and downloads", "Account state"}));
  EXPECT_EQ(locs[0].at("path").as_string(), (data_home / "dev.quelt.marnox").string());
  EXPECT_EQ(locs[0].at("used_bytes").as_int64(), 100);
  std::uint64_t sum = 0;
  for (auto& l : locs) sum += l.at("used_bytes").to_number<std::uint64_t>();
  EXPECT_EQ(out.value.at("total_used_bytes").to_number<std::uint64_t>(), sum);

  auto cache = fs::path(std::getenv("XDG_CACHE_HOME")) / "dev.quelt.marnox";
  for (auto p : {cache.string() + "/", (cache / "sub").string(), std::string("/tmp")}) {
    auto r = s.invoke("main", "open_client_storage_folder", json::object{{"path", p}});
    EXPECT_EQ(r.error, "path is not a Marnox client storage location") << p;
  }
  fs::remove_all(cache, ec);
  test::ScopedEnv path("PATH", std::string("/nonexistent"));
  auto r = s.invoke("main", "open_client_storage_folder", json::object{{"path", cache.string()}});
  EXPECT_TRUE(fs::is_directory(cache)) << "a missing root is created before it is opened";
  EXPECT_EQ(r.error.rfind("failed to open folder: ", 0), 0u) << r.error;
  (void)config_home;
}

TEST(SetUpHook, ProfileListComesFromTheApplicationConfigFolder) {
  test::ScopedEnv no_override("MARNOX_PROFILES_PATH", std::nullopt);
  auto config_home = fs::path(std::getenv("XDG_CONFIG_HOME"));
  test::write_file(config_home / "marnox" / "profiles.json", R"([{"name":"early","token":"t"}])");
  test::write_file(config_home / "dev.quelt.marnox" / "profiles.json",
                   R"([{"name":"hooked","token":"t","host":"10.0.0.5"}])");
  test::Shell s;
  auto list = s.state->profile_list.read_blocking();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "hooked");
  EXPECT_EQ((*list)[0].nodes.at(0).address, "10.0.0.5:9178");
}

// The status page asks for these two as soon as it loads; both must be in the table.
TEST(Dispatcher, AnswersWhatTheStatusPageAsks) {
  test::Shell s;
  auto version = s.invoke("main", "get_app_version");
  ASSERT_TRUE(version.ok) << version.error;
  EXPECT_EQ(version.value, "1.15.6");
  auto profiles = s.invoke("main", "get_profiles");
  ASSERT_TRUE(profiles.ok) << profiles.error;
  EXPECT_TRUE(profiles.value.is_array());
}
