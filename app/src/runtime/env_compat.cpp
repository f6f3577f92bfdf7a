#include "marnox/app/env_compat.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "marnox/base/utf8.hpp"

extern char** environ;

namespace marnox::app::env_compat {

namespace {
std::optional<std::string> raw_get(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

Expected<std::string, VarError> var(std::string_view suffix) {
  for (auto prefix : {kPrefix, kLegacyPrefix}) {
    std::string name(prefix);
    name += suffix;
    if (auto v = raw_get(name)) {
      if (!base::utf8::is_valid(*v)) return unexpected(VarError(NotUnicode{*v}));
      return *v;
    }
  }
  return unexpected(VarError(NotPresent{}));
}

std::optional<std::string> var_opt(std::string_view suffix) {
  auto v = var(suffix);
  if (!v) return std::nullopt;
  return *v;
}

void prepare_process_env() {
  std::map<std::string, std::string> snapshot;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    auto name = entry.substr(0, eq);
    auto value = entry.substr(eq + 1);
    if (!base::utf8::is_valid(name) || !base::utf8::is_valid(value)) continue;
    snapshot.emplace(std::string(name), std::string(value));
  }
  std::set<std::string> suffixes;
  for (auto& [name, _] : snapshot) {
    if (starts_with(name, kPrefix)) suffixes.insert(name.substr(kPrefix.size()));
    if (starts_with(name, kLegacyPrefix)) suffixes.insert(name.substr(kLegacyPrefix.size()));
  }
  for (auto& suffix : suffixes) {
    std::string cur = std::string(kPrefix) + suffix;
    std::string old = std::string(kLegacyPrefix) + suffix;
    auto it = snapshot.find(cur);
    if (it == snapshot.end()) it = snapshot.find(old);
    if (it == snapshot.end()) continue;
    std::string value = it->second;
    snapshot[cur] = value;
    snapshot[old] = value;
  }
  for (auto& [name, value] : snapshot) {
    if (starts_with(name, kPrefix) || starts_with(name, kLegacyPrefix)) {
      if (::setenv(name.c_str(), value.c_str(), 1) != 0) std::abort();
    }
  }
}

}  // namespace marnox::app::env_compat
