#include "marnox/app/paths.hpp"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace marnox::app::paths {

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (auto* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

namespace {
std::optional<fs::path> xdg(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v) {
    fs::path p(v);
    if (p.is_absolute()) return p;
  }
  auto h = home_dir();
  if (!h) return std::nullopt;
  return *h / fallback;
}
}  // namespace

std::optional<fs::path> data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> project_data_dir() {
  auto d = data_home();
  if (!d) return std::nullopt;
  return *d / "marnox";
}
std::optional<fs::path> project_config_dir() {
  auto d = config_home();
  if (!d) return std::nullopt;
  return *d / "marnox";
}

Status<> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's output is not ours to read; keep it off our stdout.
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return unexpected(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return Unit{};
}

}  // namespace marnox::app::paths
