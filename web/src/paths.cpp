// Path resolution: the per-user directories by the XDG rules, from the environment.
#include <cstdlib>

#include "marnox/web/framework.hpp"

namespace marnox::web {

PathResolver::PathResolver(std::string identifier, Getenv getenv)
    : identifier_(std::move(identifier)), getenv_(std::move(getenv)) {
  if (!getenv_) {
    getenv_ = [](const char* name) -> std::optional<std::string> {
      const char* v = std::getenv(name);
      if (!v) return std::nullopt;
      return std::string(v);
    };
  }
}

Expected<std::filesystem::path> PathResolver::home() const {
  auto h = getenv_("HOME");
  if (!h || h->empty() || (*h)[0] != '/') return unexpected(std::string("the home directory is unknown (HOME is not set)"));
  return std::filesystem::path(*h);
}

Expected<std::filesystem::path> PathResolver::xdg(const char* var, const char* fallback) const {
  // The XDG rules: a relative value is invalid and ignored.
  if (auto v = getenv_(var); v && !v->empty() && (*v)[0] == '/') return std::filesystem::path(*v);
  auto h = home();
  if (!h) return h;
  return *h / fallback;
}

Expected<std::filesystem::path> PathResolver::config_home() const { return xdg("XDG_CONFIG_HOME", ".config"); }
Expected<std::filesystem::path> PathResolver::data_home() const { return xdg("XDG_DATA_HOME", ".local/share"); }
Expected<std::filesystem::path> PathResolver::cache_home() const { return xdg("XDG_CACHE_HOME", ".cache"); }

namespace {
Expected<std::filesystem::path> join(Expected<std::filesystem::path> base, const std::string& id) {
  if (!base) return base;
  return *base / id;
}
}  // namespace

Expected<std::filesystem::path> PathResolver::app_config_dir() const { return join(config_home(), identifier_); }
Expected<std::filesystem::path> PathResolver::app_data_dir() const { return join(data_home(), identifier_); }
Expected<std::filesystem::path> PathResolver::app_local_data_dir() const { return join(data_home(), identifier_); }
Expected<std::filesystem::path> PathResolver::app_cache_dir() const { return join(cache_home(), identifier_); }

}  // namespace marnox::web
