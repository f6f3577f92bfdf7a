// What this client is, how it was installed, and the checks an offered installer passes
// before any byte of it is written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/file_names.hpp"
#include "marnox/util/version.hpp"

namespace fs = std::filesystem;

namespace marnox::app::client_artifacts {

namespace log = app_log;
namespace {
constexpr std::string_view kTarget = "marnox_app_lib::commands::client_update";

Expected<fs::path, std::error_code> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec);
  return p;
}

// Whether `path` lies inside `dir`, compared on whole components.
bool inside(const fs::path& path, const fs::path& dir) {
  auto p = path.lexically_normal();
  auto d = dir.lexically_normal();
  auto pi = p.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
    if (di->empty() && std::next(di) == d.end()) break;  // a trailing "/" of the folder
    if (pi == p.end() || *pi != *di) return false;
  }
  return true;
}

bool exists_any(const char* path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string kind_name(protocol::ClientArtifactKind k) {
  switch (k) {
    case protocol::ClientArtifactKind::Cli: return "cli";
    case protocol::ClientArtifactKind::AppInstaller: return "app_installer";
    case protocol::ClientArtifactKind::AndroidApk: return "android_apk";
  }
  return "app_installer";
}
}  // namespace

std::optional<fs::path> running_appimage() {
  const char* image = std::getenv("APPIMAGE");
  const char* appdir = std::getenv("APPDIR");
  if (!image || !appdir) return std::nullopt;
  auto exe = current_exe();
  if (!exe) return std::nullopt;
  if (!inside(*exe, appdir)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(image, ec)) return std::nullopt;
  return fs::path(image);
}

std::string current_client_platform() {
  auto exe = current_exe();
  if (!exe) {
    log::warn(kTarget, "current_exe failed; offering the tarball update", {{"error", exe.error().message()}});
    return "linux-x64-tar";
  }
  if (running_appimage()) return "linux-x64";
  if (inside(*exe, "/usr")) {
    if (exists_any("/usr/bin/dpkg")) return "linux-x64-deb";
    if (exists_any("/usr/bin/rpm")) return "linux-x64-rpm";
  }
  return "linux-x64-tar";
}

Expected<util::release_signing::VerifiedArtifact> verify_offered_artifact(const protocol::ClientArtifactInfo& a) {
  auto verified = util::release_signing::verify_artifact(a.to_remote_artifact());
  if (!verified) return unexpected("Update rejected: the release signature does not verify (" + verified.error() + ")");
  if (a.kind != protocol::ClientArtifactKind::AppInstaller)
    return unexpected(fmt::format("Update rejected: {} is a {} artifact, this app installs {}", a.filename,
                                  kind_name(a.kind), kArtifactKind));
  const std::string ours = current_client_platform();
  if (a.platform != ours)
    return unexpected(
        fmt::format("Update rejected: {} is built for {}, this app runs as {}", a.filename, a.platform, ours));
  if (auto ok = util::release_signing::ensure_not_downgrade("Marnox", a.version, util::version::kClientVersion); !ok)
    return unexpected(ok.error());
  return std::move(*verified);
}

Expected<fs::path> artifact_path(const fs::path& dir, std::string_view name) {
  auto refused = [&] { return unexpected("invalid artifact filename: " + util::version::describe(name)); };
  // A backslash too: the name is the one the release was published under, for every system.
  if (name.find('\\') != std::string_view::npos) return refused();
  auto path = util::file_names::join_name(dir, name);
  if (!path) return refused();
  return path;
}

Expected<std::uint64_t, std::error_code> hash_file_into(const fs::path& path, Sha256& state) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
  std::vector<std::uint8_t> buf(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code ec(errno, std::generic_category());
      ::close(fd);
      return unexpected(ec);
    }
    if (n == 0) break;
    state.update(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)));
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return total;
}

std::optional<std::string> verified_path(const fs::path& path, std::string_view sha256, std::uint64_t size) {
  std::error_code ec;
  const auto len = fs::file_size(path, ec);
  if (ec || len != size) return std::nullopt;
  Sha256 state;
  auto read = hash_file_into(path, state);
  if (!read || *read != size) return std::nullopt;
  if (state.finish_hex() != sha256) return std::nullopt;
  return base::utf8::to_valid(path.native());
}

Expected<fs::path> resolve_artifact_dir() { return downloads::resolve_download_dir(); }

Expected<ArtifactPlace> place_offered_artifact(const protocol::ClientArtifactInfo& a) {
  auto verified = verify_offered_artifact(a);
  if (!verified) return unexpected(std::move(verified.error()));
  auto dir = resolve_artifact_dir();
  if (!dir) return unexpected(std::move(dir.error()));
  auto final_path = artifact_path(*dir, a.filename);
  if (!final_path) return unexpected(std::move(final_path.error()));
  return ArtifactPlace{std::move(*verified), std::move(*dir), std::move(*final_path)};
}

}  // namespace marnox::app::client_artifacts
