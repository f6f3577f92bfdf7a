// A page's call as the real web view carries it to the native side: what the page's text
// gives the dispatcher, and what a message of another shape posted through the handler
// itself (from the bridge's own world, the only one that has it) is answered.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <string>
#include <vector>

#include "../../web/gtk/bridge_scripts.hpp"
#include "brotli_store.hpp"
#include "echo_call.hpp"
#include "window_tests.hpp"

namespace marnox::web {
namespace invocation_test {
namespace {

namespace json = boost::json;

// The page hands the bridge arguments' texts that are no JSON (one with a NUL inside), or
// that try to end the message early and add an element of their own; and a string holding
// a lone surrogate, which its serialiser writes as an escape.
const char* kCraftedJs = R"JS(
for (const argsText of ['{"a":', '{"a":\0}', '{}],"https://evil.example/"', ""])
  window.postMessage(JSON.stringify({ t: "marnox:invoke", id: -1, cmd: "crafted", argsText }), "*");
window.__MARNOX__.invoke("crafted", { name: "a\udc80b" });
)JS";

struct Posted {
  const char* message;  // a script expression, posted as it is
  const char* answer;   // the reply's JSON
};
const Posted kPosted[] = {
    {R"(String.raw`["echo_call","marnox-app://localhost/index.html",null,{"s":"café 🚀 \u2028","a":1,"a":2}]`)",
     R"({"ok":true,"value":{"args":"{\"s\":\"café 🚀 \\u2028\",\"a\":1,\"a\":2}","bytes":null}})"},
    {R"('[ "echo\\u005fcall" , "marnox-app://localhost/index.html" , [0,7,255] , null ] ')",
     R"({"ok":true,"value":{"args":"","bytes":[0,7,255]}})"},
    {R"('["echo_call","https://evil.example/",null,{}]')",
     R"({"ok":false,"error":"Command echo_call not allowed by ACL"})"},
    // Not a text, not an array, the object of old, an element short, bytes out of range.
    {"42", R"({"ok":false,"error":"malformed invocation"})"},
    {R"(({ cmd: "echo_call" }))", R"({"ok":false,"error":"malformed invocation"})"},
    {R"(JSON.stringify({ cmd: "echo_call", argsText: "{}", href: "marnox-app://localhost/index.html" }))",
     R"({"ok":false,"error":"malformed invocation"})"},
    {R"('["echo_call","marnox-app://localhost/index.html",null]')", R"({"ok":false,"error":"malformed invocation"})"},
    {R"('["echo_call","marnox-app://localhost/index.html",[256],null]')",
     R"({"ok":false,"error":"malformed invocation"})"},
};

struct CallRun {
  Framework* fw = nullptr;
  std::vector<std::string> crafted;  // the arguments' texts of the page's crafted calls
  std::string answers;               // the handler's replies to kPosted, as one JSON array
};

// Main thread: posts every message of kPosted through the handler, one after another, and
// ends the run with their replies.
void post_through_the_handler(CallRun& run) {
  WebKitWebView* view = find_view_showing("marnox-app://localhost/");
  ASSERT_NE(view, nullptr);
  std::string body = "const h = window.webkit.messageHandlers.marnox; const out = [];\n";
  for (const auto& p : kPosted) body += "out.push(await h.postMessage(" + std::string(p.message) + "));\n";
  body += "return JSON.stringify(out);";
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, gtk::kBridgeWorld, nullptr, nullptr,
      // Main thread.
      [](GObject* v, GAsyncResult* res, gpointer p) {
        auto& run = *static_cast<CallRun*>(p);
        GError* err = nullptr;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), res, &err)) {
          char* text = jsc_value_to_string(value);
          run.answers = text;
          g_free(text);
          g_object_unref(value);
        } else {
          run.answers = std::string("script failed: ") + (err ? err->message : "?");
          g_clear_error(&err);
        }
        run.fw->exit(0);
      },
      &run);
}

TEST(DesktopInvocation, TheMessageIsReadOnceAndItsArgumentsGoOnAsWritten) {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "needs a display (scripts/with-desktop.sh)";
  testing::BrotliStore files;
  files.add("/index.html",
            "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"/crafted.js\"></script></head>"
            "<body>ours</body></html>");
  files.add("/crafted.js", kCraftedJs);
  auto made = desktop_for(files.store(), "invocation");
  ASSERT_TRUE(made.has_value()) << made.error();
  Framework& fw = **made;

  CallRun run;
  run.fw = &fw;
  fw.set_invoke_handler([&run](Invocation& inv) {
    if (testing::answer_echo_call(inv)) return true;
    if (inv.command != "crafted") return false;
    run.crafted.push_back(inv.args);
    inv.reply.resolve(nullptr);
    if (run.crafted.size() == 5) post_through_the_handler(run);
    return true;
  });

  auto code = run_watched(fw, std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 0) << "3 means the run never finished";
  // The page's own text, whatever it holds, is the arguments' text: the dispatcher reads it
  // (and finds no arguments in what is no JSON); nothing in it became another element.
  EXPECT_EQ(run.crafted, (std::vector<std::string>{R"({"a":)", std::string("{\"a\":\0}", 7),
                                                   R"({}],"https://evil.example/")", "", R"({"name":"a\udc80b"})"}));
  boost::system::error_code ec;
  const json::value answers = json::parse(run.answers, ec);
  ASSERT_FALSE(ec) << run.answers;
  ASSERT_TRUE(answers.is_array()) << run.answers;
  ASSERT_EQ(answers.as_array().size(), std::size(kPosted)) << run.answers;
  for (std::size_t i = 0; i < std::size(kPosted); ++i) {
    SCOPED_TRACE(kPosted[i].message);
    ASSERT_TRUE(answers.as_array()[i].is_string());
    EXPECT_EQ(json::parse(answers.as_array()[i].as_string()), json::parse(kPosted[i].answer));
  }
}

}  // namespace
}  // namespace invocation_test
}  // namespace marnox::web
