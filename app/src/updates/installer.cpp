#include "marnox/app/updates/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/updates/self_replace.hpp"
#include "marnox/util/child_process.hpp"
#include "marnox/util/files.hpp"

namespace marnox::app::updates {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "marnox::client_update";

using util::child_process::os_error;
std::string os_error(const std::error_code& ec) { return os_error(ec.value()); }

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string exit_display(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
  }
  return fmt::format("unknown wait status: {}", status);
}

std::string uuid_simple() {
  std::random_device rd;
  std::uint8_t b[16];
  for (auto& x : b) x = static_cast<std::uint8_t>(rd());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  for (auto x : b) out += fmt::format("{:02x}", x);
  return out;
}

Expected<fs::path> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected("current_exe: " + os_error(ec));
  return p;
}

// The copy lands beside the installed program, in a folder other programs may write: what
// has its name is replaced, and no link found there is written through.
Status<> copy_over(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return unexpected(os_error(errno));
  const int out = util::files::create_replacing(to, 0700);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return unexpected(os_error(err));
  }
  std::vector<char> buf(1 << 20);
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) err = w < 0 ? errno : EIO;
      else done += w;
    }
    if (err != 0) break;
  }
  ::close(in);
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) return unexpected(os_error(err));
  return Unit{};
}

// The staged copy is made runnable: 0755 whatever the umask.
Status<> make_executable(const fs::path& p, std::string_view stat_what, std::string_view chmod_what) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return unexpected(fmt::format("{}: {}", stat_what, os_error(errno)));
  if (::chmod(p.c_str(), 0755) != 0) return unexpected(fmt::format("{}: {}", chmod_what, os_error(errno)));
  return Unit{};
}

// Picks the executable out of an unpacked "usr/bin": the entry named like the running
// one, else its only regular file.
Expected<fs::path> pick_binary(const fs::path& bin, const fs::path& exe) {
  if (!exe.has_filename()) return unexpected(std::string("current exe has no file name"));
  std::error_code ec;
  fs::path named = bin / exe.filename();
  auto st = fs::symlink_status(named, ec);
  if (!ec && st.type() != fs::file_type::not_found) return named;
  fs::directory_iterator it(bin, ec);
  if (ec) return unexpected(fmt::format("read {}: {}", bin.string(), os_error(ec)));
  std::vector<fs::path> regular;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (it->symlink_status(e2).type() == fs::file_type::regular && !e2) regular.push_back(it->path());
  }
  if (regular.size() != 1) return unexpected(fmt::format("no binary in {}", bin.string()));
  return regular.front();
}

}  // namespace

InstallForm install_form(std::string_view path) {
  if (ends_with_ci(path, ".deb")) return InstallForm::Deb;
  if (ends_with_ci(path, ".rpm")) return InstallForm::Rpm;
  if (ends_with_ci(path, ".tar.gz")) return InstallForm::Tarball;
  if (ends_with_ci(path, ".appimage")) return InstallForm::AppImage;
  return InstallForm::Unsupported;
}

fs::path staging_path(const fs::path& p) {
  fs::path out = p;
  return out.replace_extension("new");
}

ChildOutcome run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  ChildOutcome out;
  // However long it takes, it does not outlive the client.
  auto pid = util::child_process::Launch().ended_on_quit().start(program, args);
  if (!pid) {
    out.error = os_error(pid.error());
    return out;
  }
  out.started = true;
  auto status = util::child_process::wait_to_end(*pid);
  if (!status) {
    out.status = os_error(status.error());
    return out;
  }
  out.success = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  out.status = exit_display(*status);
  return out;
}

Status<> start_elevated(const std::vector<std::string>& args) {
  auto pid = util::child_process::Launch().start("pkexec", args);
  if (!pid) return unexpected(os_error(pid.error()));
  util::child_process::reap_in_background(*pid);
  return Unit{};
}

Status<> replace_appimage_and_exec(const fs::path& staged) {
  auto image = client_artifacts::running_appimage();
  if (!image)
    return unexpected(std::string("this install is not running from an AppImage; update it with the tarball or a package"));
  const fs::path target = *image;
  const fs::path staging = staging_path(target);
  if (auto ok = copy_over(staged, staging); !ok) return unexpected("stage AppImage failed: " + ok.error());
  if (auto ok = make_executable(staging, "stat staged AppImage failed", "chmod staged AppImage failed"); !ok)
    return ok;
  replace_and_restart(target, staging);
}

Status<> replace_from_tarball_and_exec(const fs::path& tarball) {
  auto exe = current_exe();
  if (!exe) return unexpected(std::move(exe.error()));
  auto first = exe->begin();
  const bool system_install =
      first != exe->end() && *first == "/" && std::next(first) != exe->end() && *std::next(first) == "usr";
  const std::string tar_text = base::utf8::to_valid(tarball.string());
  if (system_install) {
    if (auto started = start_elevated({"tar", "-xzf", tar_text, "-C", "/"}); !started)
      return unexpected("pkexec tar failed: " + started.error());
    return Unit{};
  }
  if (!tarball.has_parent_path()) return unexpected(std::string("staged tarball has no parent dir"));
  const fs::path dir = tarball.parent_path() / ("marnox-tarball-update-" + uuid_simple());
  if (::mkdir(dir.c_str(), 0700) != 0) return unexpected(fmt::format("create {} failed: {}", dir.string(), os_error(errno)));
  const fs::path staging = staging_path(*exe);

  auto unpack_and_stage = [&]() -> Status<> {
    auto r = run_and_wait("tar", {"-xzf", tar_text, "-C", dir.string()});
    if (!r.started) return unexpected("tar failed: " + r.error);
    if (!r.success) return unexpected("tar exited with " + r.status);
    auto bin = pick_binary(dir / "usr" / "bin", *exe);
    if (!bin) return unexpected(std::move(bin.error()));
    if (auto ok = copy_over(*bin, staging); !ok) return unexpected("stage tarball binary failed: " + ok.error());
    return Unit{};
  };
  auto staged = unpack_and_stage();
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec)
    app_log::warn(kLogTarget, "failed to remove tarball extract dir", {{"error", ec.message()}, {"dir", dir.string()}});
  if (!staged) return staged;
  if (auto ok = make_executable(staging, "stat staged binary failed", "chmod staged binary failed"); !ok) return ok;
  replace_and_restart(*exe, staging);
}

}  // namespace marnox::app::updates
