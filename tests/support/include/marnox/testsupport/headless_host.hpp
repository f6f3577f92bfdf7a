#pragma once
// Runs the back end (marnox-headless) as a child process with private HOME and XDG
// folders, and talks to it in JSON lines: commands in, answers and events out.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/json/value.hpp>

namespace marnox::testsupport {

struct HostAnswer {
  bool ok = false;
  boost::json::value value;  // when ok
  std::string error;         // when !ok
  std::chrono::steady_clock::time_point at;  // when the answer line was read
  std::size_t line = 0;                      // its place among the host's output lines
};

struct HostEvent {
  std::string name;
  boost::json::value payload;
  std::chrono::steady_clock::time_point at;  // when the event line was read
  std::size_t line = 0;                      // its place among the host's output lines
};

class HeadlessHost {
 public:
  struct Options {
    // Extra environment variables for the child (name -> value); nullopt unsets.
    std::map<std::string, std::optional<std::string>> env;
    // Reuse an existing home (e.g. to start a second process on the same files).
    std::optional<std::filesystem::path> home;
    std::filesystem::path executable;  // default: the built marnox-headless
    std::vector<std::string> args;     // after the program name
    // How long a line may wait for the host to take it (send_line).
    std::chrono::milliseconds write_wait = std::chrono::seconds(10);
    // The host's stdout non-blocking, as some readers leave the pipe they hand over.
    bool nonblocking_stdout = false;
    // Nothing of its stdout is read before start_reading(): the pipe fills up.
    bool read_later = false;
  };

  HeadlessHost();
  explicit HeadlessHost(Options opts);
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // The private folders of this host.
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path config_home() const { return home_ / "config"; }
  std::filesystem::path data_home() const { return home_ / "data"; }
  std::filesystem::path cache_home() const { return home_ / "cache"; }
  std::filesystem::path tmp_dir() const { return home_ / "tmp"; }  // the child's TMPDIR
  // Where the client keeps profiles.json by default.
  std::filesystem::path app_config_dir() const { return config_home() / "dev.quelt.marnox"; }
  std::filesystem::path log_dir() const { return data_home() / "marnox"; }

  // Sends a command and waits for its answer (throws std::runtime_error on time-out).
  HostAnswer call(std::string_view cmd, boost::json::value args = boost::json::object{},
                  std::string_view window = "main",
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends a command without waiting; returns its id.
  long send(std::string_view cmd, boost::json::value args = boost::json::object{}, std::string_view window = "main");
  HostAnswer wait_answer(long id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends a command whose arguments are `args_text` as written, such as a text that no JSON
  // value here can hold (a lone surrogate's escape); returns its id.
  long send_text(std::string_view cmd, std::string_view args_text, std::string_view window = "main");
  // An id that no other request of this host takes, for a line a test writes itself.
  long take_id();
  // Writes one raw line to the host's stdin. A host that does not take it within the
  // options' write_wait gets the end of its input instead.
  void send_line(const std::string& line);
  void close_window(const std::string& label);
  void close_stdin();
  // Starts reading the host's stdout (Options::read_later).
  void start_reading();

  // Every event seen so far, in order.
  std::vector<HostEvent> events();
  // The same, forgotten here (a long run keeps no history it does not need).
  std::vector<HostEvent> take_events();
  // Waits until an event named `name` has been seen `count` times in total.
  bool wait_event(std::string_view name, std::size_t count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::size_t count_events(std::string_view name);

  // Waits for the process to end; its exit status, or nullopt on time-out. The destructor
  // ends the host (its input closed, then killed after 5 s) and whatever it started that is
  // still running.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Lines the host printed that were neither answers nor events.
  std::vector<std::string> stray_lines();
  // The child's process id (for reading its memory use).
  pid_t pid() const { return pid_; }

 private:
  void reader();
  Options opts_;
  std::filesystem::path home_;
  bool own_home_ = false;
  pid_t pid_ = -1;
  int in_fd_ = -1, out_fd_ = -1;
  int wake_fd_ = -1;  // tells the reader to stop once the host is gone
  std::thread reader_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<long, HostAnswer> answers_;
  std::vector<HostEvent> events_;
  std::vector<std::string> stray_;
  bool out_closed_ = false;
  long next_id_ = 1;
  std::optional<int> exit_status_;
};

// The built marnox-headless, for a test that starts it its own way.
std::filesystem::path headless_path();
// The build's signed-update tooling: the headless host pinned to the test release key,
// the signing tool and the key's PEM file (empty paths when the build has none).
std::filesystem::path testkeys_headless_path();
std::filesystem::path release_sign_path();
std::filesystem::path test_release_key_path();
// What a shell command writes to its standard output (empty when it cannot be started),
// such as the signing tool's artefact record. A command still running after `timeout` is
// ended, with what it started, and what it wrote by then is returned.
std::string run_capture(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace marnox::testsupport
