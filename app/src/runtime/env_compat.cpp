#include "marnox/app/env_compat.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

extern char** environ;

namespace marnox::app::env_compat {

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    unsigned c = p[i];
    std::size_t n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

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
      if (!is_valid_utf8(*v)) return unexpected(VarError(NotUnicode{*v}));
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
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) continue;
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
