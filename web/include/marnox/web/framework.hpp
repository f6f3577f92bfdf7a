#pragma once
// The web-view framework seam: windows with web views showing our pages, commands invoked
// by those pages, events broadcast to them, and the desktop plugins (single instance, deep
// links, opener, clipboard, dialogs, notification permission, paths).
//
// Two implementations: the GTK 3 / WebKitGTK 4.1 one (desktop.hpp) and an in-process
// headless one that tests drive (headless.hpp). No GTK header is reachable from here.
//
// Threads: "main thread" is the thread that calls run() (for the headless twin: the thread
// that created it). Every callback below says where it runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/protocol/expected.hpp"
#include "marnox/web/context.hpp"
#include "marnox/web/event_batch.hpp"

namespace marnox::web {

// One-shot answer to an invocation. Copies share one state; the first resolve/reject wins
// and later ones return false. Callable from any thread: the answer is marshalled to the
// calling web view on the main thread. If every copy is dropped unanswered the page gets
// the rejection "command was dropped without an answer", so no request hangs.
class Reply {
 public:
  struct State;
  Reply() = default;
  explicit Reply(std::shared_ptr<State> s) : state_(std::move(s)) {}

  bool resolve(boost::json::value value) const;
  // A value already written as JSON text (trusted: produced by our own codec).
  bool resolve_json(std::string json_text) const;
  bool reject(std::string error) const;
  bool answered() const;

 private:
  std::shared_ptr<State> state_;
};

// One call of an application command from a page.
struct Invocation {
  std::string command;  // compared byte for byte
  // The arguments as the page sent them: the JSON text of an object with camelCase keys,
  // members repeated as written (empty if none given). Readers that must see a repeated
  // member can; the page's own parse would have kept only the later one.
  std::string args;
  // Set when the page sent raw bytes (a Uint8Array/ArrayBuffer) instead of an object;
  // `args` is then empty.
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string window_label;  // the calling window ("main", "detached-...")
  Reply reply;
};

// The application's dispatcher. Runs on the main thread, for every command that is not a
// framework ("plugin:...") command, from any of our windows. Returns false when it does not
// know the command (the framework then rejects with "Command {name} not found"; the
// handler must not answer such an invocation). Synchronous commands answer before
// returning; the others keep a copy of `inv.reply` and answer later from any thread. The
// handler may move out of `inv` what it keeps (its arguments' text above all, which the
// framework has not copied on its way from the page).
using InvokeHandler = std::function<bool(Invocation& inv)>;

class Framework;

// A window by label. Operations are posted to the main thread and never wait for it; they
// fail at once ("window not found: {label}") when no such window exists (any more).
class WindowHandle {
 public:
  WindowHandle(Framework* fw, std::string label) : fw_(fw), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  Status<> show() const;
  Status<> unminimize() const;
  Status<> set_focus() const;
  Status<> request_user_attention(bool critical) const;
  // Destroys without a close-requested event.
  Status<> destroy() const;

 private:
  Framework* fw_;
  std::string label_;
};

// What the test driver and the window queries can see of a window.
struct WindowState {
  std::string label;
  std::string title;
  std::string url;  // current page address
  int inner_width = 0, inner_height = 0;
  std::optional<std::pair<int, int>> min_inner_size;
  bool resizable = true;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool attention_requested = false;
  bool attention_critical = false;
};

// Per-user directories (XDG base directories; $HOME/.config etc. when unset).
class PathResolver {
 public:
  using Getenv = std::function<std::optional<std::string>(const char*)>;
  explicit PathResolver(std::string identifier, Getenv getenv = {});
  // $XDG_CONFIG_HOME/<identifier>, $XDG_DATA_HOME/<identifier> (data and local data),
  // $XDG_CACHE_HOME/<identifier>. Errors are texts.
  Expected<std::filesystem::path> app_config_dir() const;
  Expected<std::filesystem::path> app_data_dir() const;
  Expected<std::filesystem::path> app_local_data_dir() const;
  Expected<std::filesystem::path> app_cache_dir() const;
  // The bare XDG homes (config, data, cache), for per-user directories named otherwise.
  Expected<std::filesystem::path> config_home() const;
  Expected<std::filesystem::path> data_home() const;
  Expected<std::filesystem::path> cache_home() const;
  Expected<std::filesystem::path> home() const;

 private:
  Expected<std::filesystem::path> xdg(const char* var, const char* fallback) const;
  std::string identifier_;
  Getenv getenv_;
};

// True when one of the framework's own command groups answers `key`, a
// "plugin:{group}|{command}" key.
bool handles_framework_command(std::string_view key);

// True when `name` is a valid event name: non-empty, only letters, digits, '-', '/', ':'
// and '_'.
bool is_valid_event_name(std::string_view name);

using ListenerId = std::uint64_t;

class Framework {
 public:
  virtual ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  const ApplicationContext& context() const { return *ctx_; }
  const PathResolver& paths() const { return paths_; }

  // ---- set-up, before run() ------------------------------------------------------------
  void set_invoke_handler(InvokeHandler h);
  // Runs on the main thread once the configured windows exist, before the loop runs.
  void set_setup_hook(std::function<void(Framework&)> hook);
  // A second launch: its argv (program first) and working directory. Runs on the main
  // thread of the first instance. The framework does nothing else with them: the handler
  // passes argv on with handle_deep_link_args and focuses "main" itself.
  void set_second_instance_handler(
      std::function<void(std::vector<std::string> argv, std::string cwd)> h);
  // Shows what the page's notification plugin is asked to show (title, body); runs on the
  // main thread, where the plugin's commands are answered, and must not block. The application shows every desktop notification through
  // one service; without a notifier the plugin's notify only answers.
  void set_notifier(std::function<void(const std::string& title, const std::string& body)> n);
  // Receives the framework's warnings (what a page was refused, and why); runs on the main
  // thread and must not block. Without one they go to standard error.
  void set_warning_sink(std::function<void(const std::string& text)> sink);

  // Runs on the calling thread (which becomes the main thread): single-instance check (a
  // second instance forwards argv+cwd and returns 0), create the configured windows, the
  // set-up hook, then the loop until the last window is gone or exit() was called.
  // Returns the exit code, or an error text when the application could not be built.
  virtual Expected<int> run(std::vector<std::string> argv) = 0;
  // Ends the loop with `code` (any thread).
  virtual void exit(int code) = 0;

  // ---- main-thread dispatch ------------------------------------------------------------
  // Fire-and-forget; fails only when the loop is gone.
  virtual Status<> run_on_main_thread(std::function<void()> fn) = 0;

  // ---- events --------------------------------------------------------------------------
  // To every window's page and every back-end listener, in order, from any thread; never
  // blocks. Fails on an invalid name or once the loop is gone (callers may ignore it).
  Status<> emit(std::string_view event, const boost::json::value& payload);
  // The same with a payload already written as JSON text by our codec.
  Status<> emit_json(std::string_view event, std::string json_text);
  // A run of events from one producer, delivered in order as one item of the main thread's
  // queue (one script per window on the desktop). Fails, delivering nothing, on an invalid
  // name or once the loop is gone.
  Status<> emit_batch(EventBatch batch);
  // Bytes emitted and not yet delivered to the pages; producers that can wait stop while it
  // is over budget.
  const std::shared_ptr<EventBacklog>& event_backlog() const;
  // Replaces the backlog's budget (kDefaultEventBudget); before anything is emitted.
  void set_event_budget(std::size_t bytes);
  // The form in which producers that write their payloads themselves (the readers of node
  // links) write them for this framework's pages: EventBatch::Form::Page where the pages
  // take it as it is, else Json. Any thread; fixed once the framework is made.
  EventBatch::Form event_form() const;
  // Back-end listener; runs on the main thread with the payload's JSON text.
  ListenerId listen(std::string event, std::function<void(const std::string& json)> cb);
  void unlisten(ListenerId id);

  // ---- windows -------------------------------------------------------------------------
  // Any thread. The label is taken at once (labels are unique); the window itself is built
  // on the main thread. Fails with "a window with the label `{}` already exists" or
  // "invalid window label `{}`".
  Status<> create_window(WindowConfig cfg);
  std::optional<WindowHandle> get_window(std::string_view label);
  std::vector<std::string> window_labels() const;
  std::optional<WindowState> window_state(std::string_view label) const;
  // Callbacks run on the main thread. Close-requested does not prevent the close.
  Status<> on_close_requested(std::string_view label, std::function<void()> cb);
  Status<> on_destroyed(std::string_view label, std::function<void()> cb);

  // ---- plugins -------------------------------------------------------------------------
  // Registers the "marnox" scheme with the desktop: writes the .desktop entry (a failure
  // there is the result), then asks xdg-mime and update-desktop-database on the framework's
  // own thread, never the main one; their failures become warnings. A tool still running
  // when the loop ends, or the framework goes, is stopped with what it started.
  Status<> register_deep_link_schemes();
  // Picks URLs of our deep-link schemes out of argv and emits "deep-link://new-url" with
  // the list (nothing when there is none). Any thread.
  void handle_deep_link_args(const std::vector<std::string>& argv);
  std::vector<std::string> current_deep_links() const;
  // Main thread (the opener's plugin). Opens a URL with the desktop's handler if the
  // opener's scope admits it; otherwise "Not allowed to open url {url}".
  Status<> open_url(std::string_view url);

  // Window operations (used by WindowHandle); any thread. Posted to the main thread,
  // where the backend's window system carries them out.
  Status<> show_window(std::string_view label);
  Status<> unminimize_window(std::string_view label);
  Status<> focus_window(std::string_view label);
  Status<> request_user_attention(std::string_view label, bool critical);
  Status<> destroy_window(std::string_view label);

  struct Impl;  // the shared machinery (routing, window registry, event queue)

 protected:
  explicit Framework(ApplicationContext ctx, PathResolver paths);
  std::shared_ptr<Impl> impl_;

 private:
  std::shared_ptr<const ApplicationContext> ctx_;
  PathResolver paths_;
};

}  // namespace marnox::web
