// A line logged right before the client ends is in the log file, whichever way it ends:
// end of input with the command still running, the main window closed right after an
// answer. Each exit is repeated: a line lost once in a while is the fault.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "marnox/testsupport/headless_host.hpp"

namespace json = boost::json;
namespace fs = std::filesystem;
using marnox::testsupport::HeadlessHost;

namespace app_log_exit_test {
namespace {

std::string log_of_exited_host(const fs::path& dir) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

TEST(AppLogAtExit, TheLastLineBeforeEachExitIsInTheFile) {
  constexpr int kRounds = 12;
  for (int i = 0; i < kRounds; ++i) {
    for (const bool by_window : {false, true}) {
      HeadlessHost host;
      // remove_node logs its node id first, then fails for want of a link.
      const std::string mark = "exit-" + std::to_string(i) + (by_window ? "-window" : "-stdin");
      if (by_window) {
        // The answer waits for the host's start as well: 24 starts under a sanitizer on a
        // busy machine, where the usual 10 s has been seen to run out once.
        auto r = host.call("remove_node", json::object{{"nodeId", mark}}, "main", std::chrono::seconds(60));
        ASSERT_EQ(r.error, "not connected to daemon");
        host.close_window("main");
      } else {
        host.send("remove_node", json::object{{"nodeId", mark}});
        host.close_stdin();
      }
      ASSERT_EQ(host.wait_exit(std::chrono::seconds(30)), 0) << mark;
      EXPECT_NE(log_of_exited_host(host.log_dir()).find("remove_node node_id=" + mark), std::string::npos) << mark;
    }
  }
}

}  // namespace
}  // namespace app_log_exit_test
