#pragma once
// Private to the web framework: the machinery shared by the desktop and the headless
// framework, in rooms of their own: the main-thread queue (main_queue.hpp/.cpp), the
// desktop helpers' thread (tool_worker.hpp/.cpp), replies (reply.cpp), path resolution
// (paths.cpp), window handles (window_handle.cpp) and deep links (deep_links.cpp); the
// window registry, the running of the desktop's helpers, events and invocation routing
// (framework.cpp) and the framework's own command groups (plugins.cpp). A backend supplies
// the window system.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "main_queue.hpp"
#include "marnox/base/contract.hpp"
#include "marnox/web/event_batch.hpp"
#include "marnox/web/framework.hpp"
#include "tool_worker.hpp"

namespace marnox::web {

enum class WindowOp { Show, Unminimize, Focus, Attention, AttentionCritical, Destroy, ToggleMaximize };

// A native file dialog request of the dialog plugin.
struct DialogRequest {
  enum Kind { Open, Save, Message } kind = Open;
  std::string title;
  std::string message;
  std::string default_path;
  bool directory = false;
  bool multiple = false;
};

// What a window system must provide. Every method runs on the main thread, but run_tool.
// The public methods check that side of the contract (in Debug builds) and call the
// backend's *_impl.
class Backend {
 public:
  virtual ~Backend() = default;
  // Main thread, where the loop starts (Framework::Impl::start): the thread the calls
  // below are checked against from then on; before it, none is known.
  void record_main_thread() { main_thread_.store(std::this_thread::get_id(), std::memory_order_release); }

  // Main thread.
  void build_window(const WindowConfig& cfg) {
    on_main("Backend::build_window");
    build_window_impl(cfg);
  }
  // Main thread.
  void window_op(const std::string& label, WindowOp op) {
    on_main("Backend::window_op");
    window_op_impl(label, op);
  }
  // Main thread. A run of batches for the window `label`, in order. `done` is held until
  // the page has taken them (dropping it counts them as delivered).
  void deliver_events(const std::string& label, const std::vector<const EventBatch*>& batches,
                      std::shared_ptr<void> done) {
    on_main("Backend::deliver_events");
    deliver_events_impl(label, batches, std::move(done));
  }
  // Main thread, once per run of events for every window, after it went to the windows.
  void events_delivered(std::vector<PostedEvents>& run) {
    on_main("Backend::events_delivered");
    events_delivered_impl(run);
  }
  // Main thread.
  Status<> launch_url(const std::string& url) {
    on_main("Backend::launch_url");
    return launch_url_impl(url);
  }
  // Main thread.
  void clipboard_write(const std::string& text) {
    on_main("Backend::clipboard_write");
    clipboard_write_impl(text);
  }
  // Main thread; calls `done` on the main thread with the text, or nothing when the
  // clipboard is empty.
  void clipboard_read(std::function<void(std::optional<std::string>)> done) {
    on_main("Backend::clipboard_read");
    clipboard_read_impl(std::move(done));
  }
  // Main thread; answers `reply` with the chosen path(s) / null (cancelled) / true for a
  // message.
  void dialog(const std::string& label, DialogRequest req, Reply reply) {
    on_main("Backend::dialog");
    dialog_impl(label, std::move(req), std::move(reply));
  }
  // Main thread.
  void quit(int code) {
    on_main("Backend::quit");
    quit_impl(code);
  }
  // Any thread: runs a desktop helper (xdg-mime, ...) and waits for it; once `stop` is
  // requested the helper is ended.
  Status<> run_tool(const std::vector<std::string>& argv, std::stop_token stop = {}) {
    return run_tool_impl(argv, std::move(stop));
  }

 protected:
  virtual void build_window_impl(const WindowConfig& cfg) = 0;
  virtual void window_op_impl(const std::string& label, WindowOp op) = 0;
  virtual void deliver_events_impl(const std::string& label, const std::vector<const EventBatch*>& batches,
                                   std::shared_ptr<void> done) = 0;
  virtual void events_delivered_impl(std::vector<PostedEvents>& run) {}
  virtual Status<> launch_url_impl(const std::string& url) = 0;
  virtual void clipboard_write_impl(const std::string& text) = 0;
  virtual void clipboard_read_impl(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void dialog_impl(const std::string& label, DialogRequest req, Reply reply) = 0;
  virtual void quit_impl(int code) = 0;
  virtual Status<> run_tool_impl(const std::vector<std::string>& argv, std::stop_token stop);

 private:
  void on_main(const char* method) const {
#ifndef NDEBUG
    const std::thread::id main = main_thread_.load(std::memory_order_acquire);
    if (main != std::thread::id() && main != std::this_thread::get_id())
      base::contract_broken(method, "called off the main thread");
#endif
  }
  std::atomic<std::thread::id> main_thread_{};
};

// Spawns argv (no shell) with the standard streams on /dev/null and none of our other
// descriptors, and waits at most kToolTimeLimit; fails unless it exits 0 in that time. One
// that hangs (a prompt nobody sees, a desktop service that does not answer) is killed with
// what it started. The desktop helpers (xdg-mime, update-desktop-database) finish in well
// under a second.
inline constexpr std::chrono::seconds kToolTimeLimit{5};
// Once `stop` is requested, a helper still running gets SIGTERM and, kToolStopGrace later,
// SIGKILL.
inline constexpr std::chrono::milliseconds kToolStopGrace{500};
Status<> run_tool_process(const std::vector<std::string>& argv, std::stop_token stop = {});

struct WindowRecord {
  WindowState state;
  std::vector<std::function<void()>> on_close;
  std::vector<std::function<void()>> on_destroyed;
};

struct Framework::Impl {
  Framework* owner = nullptr;
  Backend* backend = nullptr;
  std::shared_ptr<MainQueue> queue;
  std::shared_ptr<const ApplicationContext> ctx;

  InvokeHandler handler;
  std::function<void(Framework&)> setup_hook;
  std::function<void(std::vector<std::string>, std::string)> second_instance;
  std::function<void(const std::string&, const std::string&)> notifier;
  std::function<void(const std::string&)> warning_sink;
  // Main thread.
  void warn(const std::string& text) const;

  mutable std::mutex mu;  // guards everything below; never held while calling out
  std::map<std::string, WindowRecord> windows;
  std::vector<std::string> window_order;  // creation order, for event delivery
  std::map<ListenerId, std::pair<std::string, std::function<void(const std::string&)>>> listeners;
  std::vector<std::string> deep_links;
  ListenerId next_listener = 1;
  bool started = false;

  // Main thread: route one invocation from a page of window `label` at `page_url`.
  // `args` is the arguments' JSON text as the page sent it (empty: none).
  void dispatch(const std::string& label, const std::string& page_url, std::string command,
                std::string args, std::optional<std::vector<std::uint8_t>> bytes, Reply reply);
  // Main thread: route what the bridge of a page in window `label` posted for one call
  // (bridge_scripts.hpp): the JSON array [command, the sending document's address, the bytes
  // or null, the arguments' text]. The arguments go on as the page wrote them, unread; any
  // other message is answered "malformed invocation".
  void dispatch_message(const std::string& label, std::string_view message, Reply reply);
  // A reply whose answer `on_main(ok, text)` runs on the main thread (text: JSON of the
  // value when ok, else the error string).
  Reply make_reply(std::function<void(bool ok, const std::string& text)> on_main);
  // Main thread: creates the configured windows and runs the set-up hook (once).
  void start(const std::vector<std::string>& argv);
  // Main thread, from the backend.
  void window_built(const std::string& label);
  void window_close_requested(const std::string& label);
  void window_destroyed(const std::string& label);
  template <class F>
  void update_state(const std::string& label, F&& f) {
    std::lock_guard lk(mu);
    auto it = windows.find(label);
    if (it != windows.end()) f(it->second.state);
  }
  Status<> post_window_op(std::string_view label, WindowOp op);
  // Main thread: a run of posted events to the windows and the listeners.
  void deliver_run(std::vector<PostedEvents>& run);
  Status<> enqueue_emit(std::string_view name, std::string json, std::optional<std::string> only);
  Status<> enqueue_batch(EventBatch batch, std::optional<std::string> only);
  std::shared_ptr<EventBacklog> backlog = std::make_shared<EventBacklog>(kDefaultEventBudget);
  // Set by the backend as it is made.
  EventBatch::Form event_form = EventBatch::Form::Json;

  // The framework's own command groups (plugins.cpp). Runs `cmd` of `group`, which answers
  // `reply`; false, answering nothing, when the group has no such command.
  bool run_plugin(const std::string& label, const std::string& group, const std::string& cmd,
                  const boost::json::value& args, const Reply& reply);
  static bool has_group(std::string_view group);

  // The desktop's helpers (register_deep_link_schemes). Last: its thread is joined before
  // anything its jobs use is destroyed. The backends stop it before they are gone.
  ToolWorker tools;
};

// True when `url` is one of our own pages.
bool is_local_page(std::string_view url);

}  // namespace marnox::web
