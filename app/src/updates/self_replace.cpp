#include "marnox/app/updates/self_replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/util/child_process.hpp"

namespace marnox::app::updates {

namespace fs = std::filesystem;

namespace {

std::string replace_os_error(int e) { return std::system_category().message(e) + fmt::format(" (os error {})", e); }

bool fsync_path(const fs::path& p, int flags) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The arguments this process was started with, argv[0] included.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < all.size()) {
    auto end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    out.emplace_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

namespace {

// The end of a process that cannot go on with the update: the text on standard error (and
// in the log), exit status 1.
[[noreturn]] void fail_and_exit(const std::string& text) {
  const std::string line = text + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  app_log::error("marnox_app::updates", text);
  app_log::flush();
  std::_Exit(1);
}

}  // namespace

void replace_and_restart(const fs::path& target, const fs::path& staged) {
  const auto failed = [&](int e) {
    fail_and_exit(fmt::format("self_replace: rename {} -> {} failed: {}", staged.string(), target.string(), replace_os_error(e)));
  };
  // A new program that is not on disk when the old name points at it could be lost to a crash.
  if (!fsync_path(staged, O_RDONLY)) failed(errno);
  if (::rename(staged.c_str(), target.c_str()) != 0) failed(errno);
  // The rename itself lives in the folder's entry.
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fsync_path(dir, O_RDONLY | O_DIRECTORY);
  restart_in_place(target);
}

void restart_in_place(const fs::path& exe) {
  auto args = own_arguments();
  std::vector<char*> argv;
  std::string first = exe.string();
  argv.push_back(first.data());
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
  argv.push_back(nullptr);
  // The exec ends this process like an exit: what it logged so far must be in the file first.
  app_log::flush();
  std::fflush(stdout);
  // The new program starts with standard input, output and error only: it opens its own
  // log, and nothing of ours (that file, sockets, the trusted roots) lives on unseen.
  util::child_process::close_on_exec_from(STDERR_FILENO + 1);
  ::execv(exe.c_str(), argv.data());
  int e = errno;
  std::string msg = fmt::format("restart_in_place: exec failed for {}: {}\n", exe.string(), replace_os_error(e));
  (void)!::write(STDERR_FILENO, msg.data(), msg.size());
  app_log::error("marnox_app::updates", "restart_in_place: exec failed", {{"exe", exe.string()}, {"error", replace_os_error(e)}});
  app_log::flush();
  std::_Exit(1);
}

}  // namespace marnox::app::updates
