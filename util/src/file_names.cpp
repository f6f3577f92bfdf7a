#include "marnox/util/file_names.hpp"

#include <optional>
#include <string>

#include "marnox/util/version.hpp"

namespace fs = std::filesystem;

namespace marnox::util::file_names {

namespace {

constexpr std::string_view kNul = "it holds a NUL byte";

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Unexpected<std::string> name_refusal(std::string_view name, std::string_view why) {
  return unexpected("invalid file name " + version::describe(name) + ": " + std::string(why));
}

std::optional<std::string_view> plain_name_fault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (holds_nul(name)) return kNul;
  if (name == "." || name == "..") return "it names a folder";
  if (name.find('/') != std::string_view::npos) return "it holds a path separator";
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
  if (auto fault = plain_name_fault(name)) return name_refusal(name, *fault);
  const fs::path base = without_trailing_separators(dir);
  fs::path joined = base / fs::path(std::string(name));
  // What the rules above promise, checked on the result: one more component, the name
  // itself, under the very folder given.
  if (joined.parent_path() != base || joined.filename().native() != name)
    return name_refusal(name, "it leads out of its folder");
  return joined;
}

Status<> whole_name(std::string_view name) {
  if (holds_nul(name)) return name_refusal(name, kNul);
  return Unit{};
}

Expected<fs::path> whole_path(std::string_view text) {
  if (holds_nul(text)) return unexpected("invalid path " + version::describe(text) + ": " + std::string(kNul));
  return fs::path(std::string(text));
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
