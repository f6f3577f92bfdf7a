#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/fd_lister.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/testsupport/child_process.hpp"

extern char** environ;

namespace fs = std::filesystem;
namespace json = boost::json;

namespace marnox::testsupport {

HeadlessHost::HeadlessHost() : HeadlessHost(Options{}) {}

HeadlessHost::HeadlessHost(Options opts) : opts_(std::move(opts)) {
  if (opts_.home) {
    home_ = *opts_.home;
  } else {
    char tmpl[] = "/tmp/marnox-host-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    home_ = tmpl;
    own_home_ = true;
  }
  if (opts_.executable.empty()) opts_.executable = MARNOX_HEADLESS_PATH;

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    std::string name = kv.substr(0, eq);
    // The child must not see the developer's own settings.
    if (name.rfind("MARNOX_", 0) == 0 || name.rfind("KOLM_", 0) == 0 || name.rfind("XDG_", 0) == 0) continue;
    env[name] = kv.substr(eq + 1);
  }
  env["HOME"] = home_.string();
  env["XDG_CONFIG_HOME"] = config_home().string();
  env["XDG_DATA_HOME"] = data_home().string();
  env["XDG_CACHE_HOME"] = cache_home().string();
  // Temporary files of the child stay in its own home too.
  std::filesystem::create_directories(tmp_dir());
  env["TMPDIR"] = tmp_dir().string();
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR")) env["XDG_RUNTIME_DIR"] = rt;
  for (auto& [k, v] : opts_.env) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC | (opts_.nonblocking_stdout ? O_NONBLOCK : 0)) != 0)
    throw std::runtime_error("pipe failed");
  // Only the host's end: the reader waits in poll and then reads what is there.
  if (opts_.nonblocking_stdout) ::fcntl(out_pipe[0], F_SETFL, ::fcntl(out_pipe[0], F_GETFL) & ~O_NONBLOCK);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], STDOUT_FILENO);
  // The child gets its standard input, output and error and nothing else of the test's:
  // not every library the test uses opens its descriptors close-on-exec (Asio's sockets
  // do not), and a listening socket held by the child outlives the test's server.
  posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
  // A process group of its own, so that what the host starts goes with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::string exe = opts_.executable.string();
  std::vector<char*> argv{exe.data()};
  for (auto& a : opts_.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, exe.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) {
    for (int fd : {in_pipe[1], out_pipe[0], wake_fd_}) ::close(fd);
    throw std::runtime_error(std::string("cannot start ") + exe + ": " + std::strerror(rc));
  }
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  // Writes wait for a host that reads, but never beyond the write_wait (send_line).
  ::fcntl(in_fd_, F_SETFL, ::fcntl(in_fd_, F_GETFL) | O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
  if (!opts_.read_later) start_reading();
}

void HeadlessHost::start_reading() {
  if (!reader_.joinable()) reader_ = std::thread([this] { reader(); });
}

HeadlessHost::~HeadlessHost() {
  close_stdin();
  if (!wait_exit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(5));
  }
  // What the host started and left running goes too. Its process group is still ours to
  // signal: the host has not been reaped, so neither its id nor its group's can be reused.
  ::kill(-pid_, SIGKILL);
  if (exit_status_) ::waitpid(pid_, nullptr, 0);
  // A descendant that left the group may still hold the other end of the output pipe: the
  // reader takes what is there and stops.
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) ::close(out_fd_);
  ::close(wake_fd_);
  if (own_home_) {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
}

// Runs on the reader thread.
void HeadlessHost::reader() {
  std::string buf;
  char chunk[4096];
  bool waking = false;
  std::size_t lines = 0;
  for (;;) {
    pollfd p[2] = {{out_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Once woken, only what is already in the pipe is read.
    const int r = ::poll(p, waking ? 1 : 2, waking ? 0 : -1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (!waking && (p[1].revents & POLLIN)) {
      waking = true;
      continue;
    }
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto n = ::read(out_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      boost::system::error_code ec;
      auto v = json::parse(line, ec);
      std::lock_guard lk(m_);
      if (!ec && v.is_object() && v.as_object().contains("event")) {
        auto& o = v.as_object();
        events_.push_back({std::string(o.at("event").as_string()), o.contains("payload") ? o.at("payload") : nullptr,
                           std::chrono::steady_clock::now(), lines});
      } else if (!ec && v.is_object() && v.as_object().contains("id") && v.as_object().at("id").is_int64()) {
        auto& o = v.as_object();
        HostAnswer a;
        a.at = std::chrono::steady_clock::now();
        a.line = lines;
        if (auto* ok = o.if_contains("ok")) {
          a.ok = true;
          a.value = *ok;
        } else if (auto* err = o.if_contains("err"); err && err->is_string()) {
          a.error = std::string(err->as_string());
        }
        answers_[o.at("id").as_int64()] = std::move(a);
      } else {
        stray_.push_back(line);
      }
      ++lines;
      cv_.notify_all();
    }
  }
  std::lock_guard lk(m_);
  out_closed_ = true;
  cv_.notify_all();
}

void HeadlessHost::send_line(const std::string& line) {
  std::string l = line + "\n";
  std::size_t done = 0;
  const auto until = std::chrono::steady_clock::now() + opts_.write_wait;
  while (in_fd_ >= 0 && done < l.size()) {
    auto n = ::write(in_fd_, l.data() + done, l.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{in_fd_, POLLOUT, 0};
      if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) >= 0) continue;
      // A host that has read nothing for so long reads no more: it gets the end of its
      // input, and what it was sent is not answered.
      close_stdin();
      break;
    }
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

long HeadlessHost::take_id() {
  std::lock_guard lk(m_);
  return next_id_++;
}

long HeadlessHost::send_text(std::string_view cmd, std::string_view args_text, std::string_view window) {
  const long id = take_id();
  send_line("{\"id\":" + std::to_string(id) + ",\"cmd\":" + json::serialize(json::string(cmd)) + ",\"args\":" +
            std::string(args_text) + ",\"window\":" + json::serialize(json::string(window)) + "}");
  return id;
}

long HeadlessHost::send(std::string_view cmd, json::value args, std::string_view window) {
  const long id = take_id();
  json::object o;
  o["id"] = id;
  o["cmd"] = cmd;
  o["args"] = std::move(args);
  o["window"] = window;
  send_line(json::serialize(o));
  return id;
}

HostAnswer HeadlessHost::wait_answer(long id, std::chrono::milliseconds timeout) {
  std::unique_lock lk(m_);
  if (!cv_.wait_for(lk, timeout, [&] { return answers_.count(id) || out_closed_; }) || !answers_.count(id))
    throw std::runtime_error("no answer for request " + std::to_string(id));
  auto a = answers_.at(id);
  answers_.erase(id);
  return a;
}

HostAnswer HeadlessHost::call(std::string_view cmd, json::value args, std::string_view window,
                              std::chrono::milliseconds timeout) {
  return wait_answer(send(cmd, std::move(args), window), timeout);
}

void HeadlessHost::close_window(const std::string& label) {
  json::object o;
  o["id"] = take_id();
  o["close_window"] = label;
  send_line(json::serialize(o));
}

void HeadlessHost::close_stdin() {
  if (in_fd_ >= 0) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
}

std::vector<HostEvent> HeadlessHost::events() {
  std::lock_guard lk(m_);
  return events_;
}

std::vector<HostEvent> HeadlessHost::take_events() {
  std::lock_guard lk(m_);
  std::vector<HostEvent> out;
  out.swap(events_);
  return out;
}

std::size_t HeadlessHost::count_events(std::string_view name) {
  std::lock_guard lk(m_);
  std::size_t n = 0;
  for (auto& e : events_) n += e.name == name;
  return n;
}

bool HeadlessHost::wait_event(std::string_view name, std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, timeout, [&] {
    std::size_t n = 0;
    for (auto& e : events_) n += e.name == name;
    return n >= count;
  });
}

std::optional<int> HeadlessHost::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Seen, not reaped: the destructor reaps once the host's group is gone.
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid_) {
      exit_status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
      return exit_status_;
    }
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> HeadlessHost::stray_lines() {
  std::lock_guard lk(m_);
  return stray_;
}

std::string run_capture(const std::string& command, std::chrono::milliseconds timeout) {
  return run_shell(command, timeout).output;
}

std::filesystem::path fd_lister_path() { return MARNOX_FD_LISTER_PATH; }
std::filesystem::path headless_path() { return MARNOX_HEADLESS_PATH; }

#ifdef MARNOX_HEADLESS_TESTKEYS_PATH
std::filesystem::path testkeys_headless_path() { return MARNOX_HEADLESS_TESTKEYS_PATH; }
std::filesystem::path release_sign_path() { return MARNOX_RELEASE_SIGN_PATH; }
std::filesystem::path test_release_key_path() { return MARNOX_TEST_RELEASE_KEY; }
#else
std::filesystem::path testkeys_headless_path() { return {}; }
std::filesystem::path release_sign_path() { return {}; }
std::filesystem::path test_release_key_path() { return {}; }
#endif

}  // namespace marnox::testsupport
