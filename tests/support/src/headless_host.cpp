#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/fd_lister.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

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
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], STDOUT_FILENO);
  std::string exe = opts_.executable.string();
  std::vector<char*> argv{exe.data()};
  for (auto& a : opts_.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ") + exe + ": " + std::strerror(rc));
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  ::signal(SIGPIPE, SIG_IGN);
  reader_ = std::thread([this] { reader(); });
}

HeadlessHost::~HeadlessHost() {
  close_stdin();
  if (!wait_exit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(5));
  }
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (own_home_) {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
}

void HeadlessHost::reader() {
  std::string buf;
  char chunk[4096];
  for (;;) {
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
        events_.push_back({std::string(o.at("event").as_string()), o.contains("payload") ? o.at("payload") : nullptr});
      } else if (!ec && v.is_object() && v.as_object().contains("id") && v.as_object().at("id").is_int64()) {
        auto& o = v.as_object();
        HostAnswer a;
        a.at = std::chrono::steady_clock::now();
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
  while (in_fd_ >= 0 && done < l.size()) {
    auto n = ::write(in_fd_, l.data() + done, l.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

long HeadlessHost::send(const std::string& cmd, json::value args, const std::string& window) {
  long id;
  {
    std::lock_guard lk(m_);
    id = next_id_++;
  }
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

HostAnswer HeadlessHost::call(const std::string& cmd, json::value args, const std::string& window,
                              std::chrono::milliseconds timeout) {
  return wait_answer(send(cmd, std::move(args), window), timeout);
}

void HeadlessHost::close_window(const std::string& label) {
  json::object o;
  {
    std::lock_guard lk(m_);
    o["id"] = next_id_++;
  }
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

std::size_t HeadlessHost::count_events(const std::string& name) {
  std::lock_guard lk(m_);
  std::size_t n = 0;
  for (auto& e : events_) n += e.name == name;
  return n;
}

bool HeadlessHost::wait_event(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) {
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
    int status = 0;
    auto r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

std::string run_capture(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

std::filesystem::path fd_lister_path() { return MARNOX_FD_LISTER_PATH; }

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
