// Deep links: the links of our schemes among a launch's arguments, announced to the pages,
// and the schemes' registration with the desktop.
#include <unistd.h>

#include <boost/json/value.hpp>
#include <boost/url/grammar/ci_string.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework_impl.hpp"
#include "marnox/util/files.hpp"
#include "marnox/util/web_url.hpp"

namespace marnox::web {

namespace {

// True when `arg` is a URL of one of `schemes`: a URL by RFC 3986 (a fragment included; a
// port above 65535, say, makes none) whose scheme is one of them, compared without regard to
// case as every scheme is, with something after its colon.
bool is_link_of(std::string_view arg, const std::vector<std::string>& schemes) {
  const auto url = util::web_url::parse_reference(arg);
  if (!url || !url->has_scheme() || arg.size() == url->scheme().size() + 1) return false;
  return std::any_of(schemes.begin(), schemes.end(),
                     [&](const std::string& s) { return boost::urls::grammar::ci_is_equal(url->scheme(), s); });
}

}  // namespace

void Framework::handle_deep_link_args(const std::vector<std::string>& argv) {
  std::vector<std::string> urls;
  const auto schemes = ctx_->config.deep_link_schemes();
  // The first is the program itself. A link is announced as it was given.
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (is_link_of(argv[i], schemes)) urls.push_back(argv[i]);
  if (urls.empty()) return;
  {
    std::lock_guard lk(impl_->mu);
    impl_->deep_links = urls;
  }
  boost::json::array arr;
  for (const auto& u : urls) arr.emplace_back(u);
  (void)emit("deep-link://new-url", arr);
}

std::vector<std::string> Framework::current_deep_links() const {
  std::lock_guard lk(impl_->mu);
  return impl_->deep_links;
}

namespace {

// Quoting for a .desktop Exec key: the argument in double quotes with the reserved
// characters escaped, so a path with blanks or quotes stays one argument. The key's value
// is read as a string first, whose escapes are undone before the quoting's: every
// backslash of the quoting is written twice, and a line break is written as an escape (a
// path with one would otherwise end the key and start another of its own making).
std::string desktop_exec_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
      case '`':
      case '$': out += "\\\\"; break;
      case '\\': out += "\\\\\\"; break;
      case '%': out += '%'; break;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    out += c;
  }
  return out + "\"";
}

std::string self_exe() {
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return appimage;
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

Status<> Framework::register_deep_link_schemes() {
  auto schemes = ctx_->config.deep_link_schemes();
  if (schemes.empty()) return Unit{};
  auto data = paths_.data_home();
  if (!data) return unexpected(data.error());
  auto exe = self_exe();
  if (exe.empty()) return unexpected(std::string("cannot find the running executable"));
  std::filesystem::path dir = *data / "applications";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected("cannot create " + dir.string() + ": " + ec.message());
  std::string name = schemes.front() + "-handler.desktop";
  std::string mime;
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  std::string text = "[Desktop Entry]\nType=Application\nName=" + ctx_->config.product_name +
                     "\nExec=" + desktop_exec_quote(exe) + " %u\nTerminal=false\nNoDisplay=true\nMimeType=" +
                     mime + "\n";
  {
    // Written aside and renamed over the entry, so that a failed or interrupted write leaves
    // the last start's entry rather than a cut one.
    const std::filesystem::path entry = dir / name;
    std::filesystem::path temp = entry;
    temp += ".tmp-";
    temp += std::to_string(::getpid());
    // Never through a link planted under the temporary name: it is replaced.
    const int fd = util::files::create_replacing(temp, 0666);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (!f) {
      if (fd >= 0) ::close(fd);
      return unexpected("cannot write " + entry.string());
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written || ::rename(temp.c_str(), entry.c_str()) != 0) {
      ::unlink(temp.c_str());
      return unexpected("cannot write " + entry.string());
    }
  }
  // The desktop's tools take their time (a desktop database to rebuild, a service that does
  // not answer): they run on the framework's own thread, and what fails is a warning.
  Impl* impl = impl_.get();
  (void)impl_->tools.add([impl, name, schemes, dir](std::stop_token stop) {
    std::vector<std::vector<std::string>> runs;
    for (const auto& s : schemes) runs.push_back({"xdg-mime", "default", name, "x-scheme-handler/" + s});
    runs.push_back({"update-desktop-database", dir.string()});
    for (const auto& argv : runs) {
      if (stop.stop_requested()) return;
      auto r = impl->backend->run_tool(argv, stop);
      if (r || stop.stop_requested() || argv[0] == "update-desktop-database") continue;
      // Main thread.
      (void)impl->queue->post([impl, text = "cannot register the link scheme: " + r.error()] { impl->warn(text); });
    }
  });
  return Unit{};
}

}  // namespace marnox::web
