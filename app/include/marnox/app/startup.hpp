#pragma once
// Process start-up, shared by the desktop client and the headless host.
#include <memory>
#include <string>
#include <vector>

#include "marnox/web/context.hpp"

namespace marnox::web {
class Framework;
}

namespace marnox::app {
class AppState;

// Steps before any other thread exists: environment compatibility, the web-view
// rendering switch, the log.
void prepare_process();

// Builds the application context on a thread with an 8 MiB stack; exits 101 when the
// build fails, and stops with "unable to create thread with 8MiB stack" when there is
// no such thread.
web::ApplicationContext build_context_on_big_stack();

// Registers the state's event sink, the dispatcher, the set-up hook and the second-launch
// handler with the framework.
void configure_framework(web::Framework& fw, std::shared_ptr<AppState> state);

// The set-up hook: deep links, the configuration directory, the profile reload and the
// main window's lifecycle. Runs on the main thread.
void setup_hook(web::Framework& fw, const std::shared_ptr<AppState>& state);

// Once the loop has ended: the programs the client waits for that still run (an unpacking
// tar, a discovery tool) get SIGTERM, and SIGKILL after a short grace, so none outlives it.
// Takes no time when none runs.
void end_children_at_quit();

// The desktop client's whole life; never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace marnox::app
