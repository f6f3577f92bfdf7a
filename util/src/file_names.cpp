#include "marnox/util/file_names.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "marnox/util/files.hpp"

namespace fs = std::filesystem;

namespace marnox::util::file_names {

namespace {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::optional<std::string_view> plain_name_fault(std::string_view name) {
  if (name.empty()) return "file name is empty";
  if (holds_nul(name)) return kNulByte;
  if (name == "." || name == "..") return "file name names a folder";
  if (name.find('/') != std::string_view::npos) return "file name contains a path separator";
  return std::nullopt;
}

// `dir` as the parent the joined path reports: without trailing separators, but the root.
fs::path without_trailing_separators(const fs::path& dir) {
  std::string s = dir.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(std::move(s));
}

}  // namespace

bool is_plain_name(std::string_view name) { return !plain_name_fault(name); }

Expected<fs::path> join_name(const fs::path& dir, std::string_view name) {
  if (auto fault = plain_name_fault(name)) return unexpected(std::string(*fault));
  const fs::path base = without_trailing_separators(dir);
  fs::path joined = base / fs::path(std::string(name));
  // What the rules above promise, checked on the result: one more component, the name
  // itself, under the very folder given.
  if (joined.parent_path() != base || joined.filename().native() != name)
    return unexpected(std::string("file name leads out of its folder"));
  return joined;
}

Status<> whole(std::string_view text) {
  if (holds_nul(text)) return unexpected(std::string(kNulByte));
  return Unit{};
}

std::size_t name_max(const fs::path& dir) {
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

Status<> fits(const fs::path& path) {
  const bool too_long =
      path.native().size() >= PATH_MAX || path.filename().native().size() > name_max(path.parent_path());
  if (too_long) return unexpected(files::os_error_text(ENAMETOOLONG));
  return Unit{};
}

fs::path plain_path(fs::path p) {
  const std::string& s = p.native();
  static const std::string unc = "\\\\?\\UNC\\";
  static const std::string ext = "\\\\?\\";
  if (s.compare(0, unc.size(), unc) == 0) return fs::path("\\\\" + s.substr(unc.size()));
  if (s.compare(0, ext.size(), ext) == 0) return fs::path(s.substr(ext.size()));
  return p;
}

}  // namespace marnox::util::file_names
