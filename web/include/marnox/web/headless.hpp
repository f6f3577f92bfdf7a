#pragma once
// The in-process twin of the desktop framework for tests: windows in memory, emits recorded
// in the order the main thread delivers them, invocations driven by the test.
//
// Its "main thread" is the thread that created it. pump(), invoke() and the wait helpers
// must be called there; they run the queued main-thread work (posted closures, window
// builds, replies, emits) on the calling thread.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "marnox/web/framework.hpp"

namespace marnox::web {

struct EmittedEvent {
  std::string name;
  std::string payload_json;
  boost::json::value payload() const;
};

// What a page would receive for one invocation.
struct InvokeOutcome {
  bool ok = false;
  boost::json::value value;  // when ok
  std::string error;         // when !ok: the rejection text
};

class HeadlessFramework final : public Framework {
 public:
  explicit HeadlessFramework(ApplicationContext ctx,
                             PathResolver paths = PathResolver("dev.quelt.marnox"));
  ~HeadlessFramework() override;

  // Creates the configured windows and runs the set-up hook, without looping; scans argv
  // for deep links like the desktop does. Idempotent.
  void start(std::vector<std::string> argv = {"marnox-app"});

  // start(), then runs main-thread work until the last window is gone or exit().
  Expected<int> run(std::vector<std::string> argv) override;
  void exit(int code) override;
  Status<> run_on_main_thread(std::function<void()> fn) override;

  // ---- test driving (main thread) ------------------------------------------------------
  // Runs queued main-thread work until none is left; returns how many items ran.
  std::size_t pump();
  // Runs only the work queued now, not what it posts, as the desktop's loop does at one
  // wake-up; returns how many items ran.
  std::size_t pump_snapshot();
  // Blocks until main-thread work is queued or `timeout` passes; true when there is work.
  bool wait_for_work(std::chrono::milliseconds timeout);
  // As a page at `page_url` in window `label` would call invoke(command, args); waits
  // (pumping) up to `timeout` for the answer, else the outcome is the error "timed out".
  InvokeOutcome invoke(std::string_view label, std::string_view command,
                       boost::json::value args = nullptr,
                       std::string_view page_url = "marnox-app://localhost/index.html",
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The same with the arguments as the text a page sent (members repeated as written).
  InvokeOutcome invoke_text(std::string_view label, std::string_view command, std::string args_text,
                            std::string_view page_url = "marnox-app://localhost/index.html",
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // As the page now shown in window `label` would call invoke(command, args): the same
  // routing, origin check and access table as the desktop. Does not wait: `on_answer`
  // runs once on the main thread with (true, the value's JSON text) or (false, the
  // rejection text).
  void submit(std::string_view label, std::string command, std::string args_text,
              std::function<void(bool ok, const std::string& text)> on_answer);
  // What the bridge of the page in window `label` posts for one call, read as the desktop
  // reads it: the JSON array [command, the sending document's address, the bytes or null,
  // the arguments' text]. Answers as submit(); a message of any other shape is answered
  // "malformed invocation".
  void post_message(std::string_view label, std::string_view message,
                    std::function<void(bool ok, const std::string& text)> on_answer);
  // Pumps until `pred` holds or `timeout` passes; returns whether it held.
  bool wait_until(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Events delivered to the pages so far, in delivery order.
  std::vector<EmittedEvent> emitted() const;
  void clear_emitted();
  // Takes the record of delivered events, in delivery order, as the batches they came in.
  std::vector<EventBatch> take_emitted();
  // Hands each run of events delivered to the pages to `sink` instead of recording it: on
  // the main thread, in delivery order, while the run still counts against the event
  // backlog (so a holder that counts it on has it counted throughout). Set before start().
  void set_delivery_sink(std::function<void(std::vector<EventBatch> run)> sink);
  // The user clicked the window's close button: close-requested callbacks, then destroy.
  void simulate_close_request(std::string_view label);
  // The user minimised the window / another app took the focus.
  void simulate_minimize(std::string_view label);
  void simulate_focus_lost(std::string_view label);
  // A second launch with `argv` and `cwd` reached this instance.
  void simulate_second_instance(std::vector<std::string> argv, std::string cwd);
  // The desktop's handler for open_url (default: records the URL, succeeds).
  void set_url_launcher(std::function<Status<>(const std::string&)> launcher);
  std::vector<std::string> opened_urls() const;
  // Answers of the dialog plugin: the next open/save returns this (null = cancelled).
  void set_dialog_answer(boost::json::value answer);
  // Desktop helpers (xdg-mime, ...) the framework ran, instead of spawning them.
  std::vector<std::vector<std::string>> tool_runs() const;
  // The clipboard's text, as a page would read it.
  std::optional<std::string> clipboard_text() const;
  bool loop_exited() const;
  int exit_code() const;

  struct State;

 private:
  std::shared_ptr<State> st_;
};

}  // namespace marnox::web
