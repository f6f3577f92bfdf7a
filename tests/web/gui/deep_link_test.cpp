// Deep links in a real web view: the links of the first launch answer the page's query, and
// those of a second launch (another process, over the session bus) reach the page as an event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "brotli_store.hpp"
#include "marnox/testsupport/child_process.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace {

TEST(DesktopDeepLinks, LinksWithAFragmentOrACapitalSchemeReachThePage) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  testing::BrotliStore files;
  files.add("/index.html",
            "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"/links.js\"></script>"
            "</head><body>links</body></html>");
  files.add("/links.js", R"JS(
const m = window.__MARNOX__;
m.listen("deep-link://new-url", (urls) => m.invoke("announced", { urls }));
m.invoke("plugin:deep-link|get_current").then((urls) => m.invoke("current", { urls }));
)JS");
  auto made = desktop_for(files.store(), "links");
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  std::string current, announced;
  std::optional<testsupport::ChildProcess> second;
  // Main thread, as every handler here.
  fw.set_second_instance_handler([&fw](std::vector<std::string> argv, std::string) { fw.handle_deep_link_args(argv); });
  fw.set_invoke_handler([&](Invocation& inv) {
    if (inv.command == "current") {
      current = inv.args;
      // The second launch: the probe under this framework's application id hands its
      // arguments to it and ends.
      testsupport::ChildProcess::Options o;
      o.env = {"MARNOX_PROBE_ID=" + fw.context().config.identifier};
      second.emplace(std::vector<std::string>{MARNOX_WEB_PROBE, "--flag", "marnox://a/b#c", "marnox://x#"}, o);
    } else if (inv.command == "announced") {
      announced = inv.args;
      fw.exit(0);
    } else {
      return false;
    }
    inv.reply.resolve(nullptr);
    return true;
  });

  auto code = run_watched(fw, std::chrono::seconds(40),
                          {"test_web_gui", "marnox://desktop/chat/7#frag", "https://x/#y", "MARNOX://up/x"});
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the page never heard of the second launch's links";
  EXPECT_EQ(current, R"({"urls":["marnox://desktop/chat/7#frag","MARNOX://up/x"]})");
  EXPECT_EQ(announced, R"({"urls":["marnox://a/b#c","marnox://x#"]})");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->wait(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace marnox::web
