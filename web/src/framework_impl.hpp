#pragma once
// Machinery shared by the desktop and the headless framework: the main-thread queue, the
// window registry, invocation routing and the framework's own command groups. A backend
// supplies the window system.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "marnox/web/framework.hpp"

namespace marnox::web {

// FIFO of closures run on the main thread. post() is callable from any thread and never
// blocks beyond a short lock; after close() it refuses work.
class MainQueue {
 public:
  // `wake` is called (any thread, without the lock held) when the queue goes from empty
  // to non-empty, so the main loop can schedule a drain.
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  bool post(std::function<void()> fn);
  // Main thread: runs what is queued, including work posted meanwhile; returns the count.
  std::size_t drain();
  // Blocks until work is queued or `timeout` passes.
  bool wait(std::chrono::milliseconds timeout);
  void close();
  bool closed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool closed_ = false;
  std::function<void()> wake_;
};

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

// What a window system must provide. Every method runs on the main thread.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void build_window(const WindowConfig& cfg) = 0;
  virtual void window_op(const std::string& label, WindowOp op) = 0;
  virtual void deliver_event(const std::string& label, const std::string& name,
                             const std::string& json) = 0;
  // Once per emitted event, after it went to the windows.
  virtual void event_delivered(const std::string& name, const std::string& json) {}
  virtual Status<> launch_url(const std::string& url) = 0;
  virtual void clipboard_write(const std::string& text) = 0;
  // Calls `done` on the main thread with the text, or nothing when the clipboard is empty.
  virtual void clipboard_read(std::function<void(std::optional<std::string>)> done) = 0;
  // Answers `reply` with the chosen path(s) / null (cancelled) / true for a message.
  virtual void dialog(const std::string& label, DialogRequest req, Reply reply) = 0;
  virtual void notify(const std::string& title, const std::string& body) = 0;
  virtual void quit(int code) = 0;
  // Runs a desktop helper (xdg-mime, ...) and waits for it; any thread.
  virtual Status<> run_tool(const std::vector<std::string>& argv);
};

// Spawns argv (no shell), output discarded, and waits; fails unless it exits 0.
Status<> run_tool_process(const std::vector<std::string>& argv);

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
  void deliver_to_windows(const std::string& name, const std::string& json,
                          const std::optional<std::string>& only_label);
  Status<> enqueue_emit(std::string name, std::string json, std::optional<std::string> only);

  // The framework's own command groups (plugins.cpp).
  void run_plugin(const std::string& label, const std::string& group, const std::string& cmd,
                  const boost::json::value& args, Reply reply);
  static bool has_group(std::string_view group);
  static bool group_has(std::string_view group, std::string_view cmd);
};

// True when `url` is one of our own pages.
bool is_local_page(std::string_view url);

}  // namespace marnox::web
