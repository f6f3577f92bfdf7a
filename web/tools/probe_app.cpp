// A small desktop app on the framework seam, with a stub dispatcher instead of the client's
// commands. The window tests start it twice to see a second launch forwarded, and the
// start-up benchmark can measure it when the full client is not built.
//
//   marnox_web_probe [args...]
// Environment: MARNOX_PROBE_ID (application id, default dev.quelt.marnox.probe),
// MARNOX_PROBE_OUT (file that receives a second launch's arguments, one per line; the
// first instance then quits).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "marnox/web/desktop.hpp"

int main(int argc, char** argv) {
  using namespace marnox::web;
  auto ctx = build_context(AssetStore::embedded());
  const char* id = std::getenv("MARNOX_PROBE_ID");
  ctx.config.identifier = id && *id ? id : "dev.quelt.marnox.probe";
  auto made = make_desktop_framework(std::move(ctx));
  if (!made) {
    std::cerr << "fatal: " << made.error() << "\n";
    return 1;
  }
  Framework& fw = **made;
  // Main thread.
  fw.set_invoke_handler([](Invocation& inv) {
    if (inv.command == "get_app_version") return inv.reply.resolve("1.15.6"), true;
    if (inv.command == "get_profiles") return inv.reply.resolve(boost::json::array{}), true;
    return false;
  });
  // Main thread of the first instance.
  fw.set_second_instance_handler([&fw](std::vector<std::string> args, std::string cwd) {
    if (const char* out = std::getenv("MARNOX_PROBE_OUT"); out && *out) {
      std::ofstream f(out, std::ios::trunc);
      for (auto& a : args) f << a << "\n";
      f << "cwd=" << cwd << "\n";
    }
    fw.handle_deep_link_args(args);
    fw.exit(0);
  });
  auto code = fw.run(std::vector<std::string>(argv, argv + argc));
  if (!code) {
    std::cerr << "fatal: " << code.error() << "\n";
    return 1;
  }
  return *code;
}
