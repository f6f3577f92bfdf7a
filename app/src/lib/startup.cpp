#include "marnox/app/startup.hpp"

#include "marnox/app/discovery.hpp"

#include <gnutls/gnutls.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "marnox/app/app_log.hpp"
#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/notifications.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/windows.hpp"
#include "marnox/util/child_process.hpp"
#include "marnox/util/turns.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/desktop.hpp"
#include "marnox/web/framework.hpp"

namespace fs = std::filesystem;

namespace marnox::app {

namespace {
// How long a child still running at quit (an unpacking tar, a discovery tool) has to end
// on SIGTERM before it is killed.
constexpr std::chrono::milliseconds kChildGrace{1500};
}  // namespace

void prepare_process() {
  app_log::silence_until_init();
  env_compat::prepare_process_env();
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) {
    if (::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) != 0) std::abort();
  }
  app_log::init(app_log::desktop_dir());
  // GnuTLS keeps one process-wide crypto back end; a second initialisation is a no-op.
  gnutls_global_init();
  // A discovery scan holds hundreds of sockets at once; the soft limit of open files
  // alone must not make a listening daemon look closed.
  discovery::raise_open_files_limit();
  // The window loop's thread hands every keystroke to the link; the threads it starts from
  // here on (the run time's among them) take the ordinary turns.
  (void)util::ask_for_short_turns();
}

namespace {
struct ContextJob {
  std::optional<web::ApplicationContext> ctx;
  bool failed = false;
};
void* build_context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->ctx.emplace(web::build_context(web::AssetStore::embedded()));
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}
}  // namespace

web::ApplicationContext build_context_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t t;
  int rc = pthread_create(&t, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::abort();
  }
  pthread_setname_np(t, "gen-context");
  pthread_join(t, nullptr);
  if (job.failed || !job.ctx) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.ctx);
}

void setup_hook(web::Framework& fw, const std::shared_ptr<AppState>& state) {
  (void)fw.register_deep_link_schemes();
  if (auto dir = fw.paths().app_config_dir()) {
    std::error_code ec;
    bool existed = fs::exists(*dir, ec);
    // A folder we create holds credentials (profiles.json): for the user only.
    if (!existed && fs::create_directories(*dir, ec) && !ec)
      fs::permissions(*dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    profiles::set_app_config_dir(*dir);
    auto loaded = profiles::load_profiles();
    // The window thread blocks here; no command can hold the lock yet (none has arrived).
    *state->profile_list.write_blocking() = std::move(loaded);
  }
  windows::register_main_window_lifecycle(fw, state);
}

void configure_framework(web::Framework& fw, std::shared_ptr<AppState> state) {
  auto* f = &fw;
  state->set_event_sink([f](std::string_view name, std::string json) { (void)f->emit_json(name, std::move(json)); });
  state->set_event_batch_sink(
      {[f](web::EventBatch b) { (void)f->emit_batch(std::move(b)); }, f->event_backlog(), f->event_form()});
  client_artifacts::install_stream_hooks();
  // Runs on the main thread for every application command.
  fw.set_invoke_handler([f, state](web::Invocation& inv) -> bool {
    Call call;
    call.command = std::move(inv.command);
    call.args_text = std::move(inv.args);
    call.bytes_payload = inv.bytes.has_value();
    call.window_label = inv.window_label;
    call.answer = [reply = inv.reply](CommandResult r) {
      if (r)
        reply.resolve_json(std::move(*r));
      else
        reply.reject(r.error());
    };
    return dispatch(state, f, std::move(call));
  });
  // Runs on the main thread once "main" exists.
  fw.set_setup_hook([state](web::Framework& fw2) { setup_hook(fw2, state); });
  // Runs on the main thread of the first instance when the app is launched again.
  fw.set_second_instance_handler([f](std::vector<std::string> argv, std::string) {
    f->handle_deep_link_args(argv);
    if (auto w = f->get_window("main")) (void)w->set_focus();
  });
  // The page's notification plugin shows through the same bus service as
  // show_native_notification; it names no target, so a click only closes it.
  fw.set_notifier([](const std::string& title, const std::string& body) {
    notifications::show({title, body, "", false}, nullptr);
  });
  // Runs on the main thread: what the web views were refused goes to the app's log.
  fw.set_warning_sink([](const std::string& text) { app_log::warn("marnox_web", text); });
}

void end_children_at_quit() { util::child_process::end_waited_children(kChildGrace); }

void run(int argc, char** argv) {
  prepare_process();
  require_each_name_once(command_table());
  auto state = AppState::create();
  auto ctx = build_context_on_big_stack();
  auto fw = web::make_desktop_framework(std::move(ctx));
  auto fatal = [](const std::string& err) {
    std::fprintf(stderr, "fatal: the application framework's run time exited with an error: %s\n", err.c_str());
    app_log::error("marnox_app_lib", "the application framework's run time exited", {{"error", err}});
    end_children_at_quit();
    app_log::flush();
    std::exit(1);
  };
  if (!fw) fatal(fw.error());
  configure_framework(**fw, state);
  auto code = (*fw)->run(std::vector<std::string>(argv, argv + argc));
  if (!code) fatal(code.error());
  // The windows are gone and the loop has ended: nothing waits on this thread any more.
  end_children_at_quit();
  app_log::flush();
  std::exit(*code);
}

}  // namespace marnox::app
