#include "marnox/app/paths.hpp"

#include "marnox/util/child_process.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
  // The child's output is not ours to read; keep it off our stdout.
  auto pid = util::child_process::Launch().null_on(STDOUT_FILENO).start(program, args);
  if (!pid) return unexpected(std::string(std::strerror(pid.error())) + " (os error " + std::to_string(pid.error()) + ")");
  util::child_process::reap_in_background(*pid);
  return Unit{};
}

}  // namespace marnox::app::paths
