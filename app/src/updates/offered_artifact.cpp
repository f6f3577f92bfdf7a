#include "marnox/protocol/codec_impl.hpp"
#include "marnox/app/updates/offered_artifact.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/text_format.hpp"
#include "marnox/util/version.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::updates::OfferedArtifact)

namespace marnox::app::updates {

namespace fs = std::filesystem;
namespace rs = util::release_signing;

namespace {

constexpr std::string_view kLogTarget = "marnox::client_update";

protocol::RemoteArtifactKind remote_kind(protocol::ClientArtifactKind k) {
  switch (k) {
    case protocol::ClientArtifactKind::Cli: return protocol::RemoteArtifactKind::Cli;
    case protocol::ClientArtifactKind::AppInstaller: return protocol::RemoteArtifactKind::AppInstaller;
    case protocol::ClientArtifactKind::AndroidApk: return protocol::RemoteArtifactKind::AndroidApk;
  }
  return protocol::RemoteArtifactKind::AppInstaller;
}

Expected<fs::path> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec.message());
  return p;
}

// `p` lies inside `dir`, compared component by component.
bool inside(const fs::path& p, const fs::path& dir) {
  auto a = p.lexically_normal(), b = dir.lexically_normal();
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i) {
    if (j->empty() && std::next(j) == b.end()) break;  // a trailing separator
    if (i == a.end() || *i != *j) return false;
  }
  return true;
}

bool exists_entry(const char* p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::optional<OfferedArtifact> OfferedArtifact::from_remote(const protocol::RemoteArtifact& a) {
  OfferedArtifact o;
  switch (a.kind) {
    case protocol::RemoteArtifactKind::Daemon: return std::nullopt;
    case protocol::RemoteArtifactKind::Cli: o.kind = protocol::ClientArtifactKind::Cli; break;
    case protocol::RemoteArtifactKind::AppInstaller: o.kind = protocol::ClientArtifactKind::AppInstaller; break;
    case protocol::RemoteArtifactKind::AndroidApk: o.kind = protocol::ClientArtifactKind::AndroidApk; break;
  }
  o.platform = a.platform;
  o.version = a.version;
  o.sha256 = a.sha256;
  o.size = a.size;
  o.build_date = a.build_date;
  o.filename = a.filename;
  o.signatures = a.signatures;
  return o;
}

protocol::RemoteArtifact OfferedArtifact::to_remote_artifact() const {
  protocol::RemoteArtifact a;
  a.kind = remote_kind(kind);
  a.platform = platform;
  a.version = version;
  a.sha256 = sha256;
  a.size = size;
  a.build_date = build_date;
  a.filename = filename;
  a.signatures = signatures;
  return a;
}

std::optional<fs::path> running_appimage() {
  const char* image = std::getenv("APPIMAGE");
  const char* dir = std::getenv("APPDIR");
  if (!image || !dir) return std::nullopt;
  auto exe = current_exe();
  if (!exe || !inside(*exe, dir)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(image, ec)) return std::nullopt;
  return fs::path(image);
}

std::string current_client_platform() {
  auto exe = current_exe();
  if (!exe) {
    app_log::warn(kLogTarget, "current_exe failed; offering the tarball update", {{"error", exe.error()}});
    return "linux-x64-tar";
  }
  if (running_appimage()) return "linux-x64";
  auto first = exe->begin();
  if (first != exe->end() && *first == "/" && std::next(first) != exe->end() && *std::next(first) == "usr") {
    if (exists_entry("/usr/bin/dpkg")) return "linux-x64-deb";
    if (exists_entry("/usr/bin/rpm")) return "linux-x64-rpm";
  }
  return "linux-x64-tar";
}

Expected<rs::VerifiedArtifact> verify_offered_artifact(const OfferedArtifact& a) {
  auto verified = rs::verify_artifact(a.to_remote_artifact());
  if (!verified) return unexpected(fmt::format("Update rejected: the release signature does not verify ({})", verified.error()));
  if (a.kind != protocol::ClientArtifactKind::AppInstaller)
    return unexpected(fmt::format("Update rejected: {} is a {} artifact, this app installs app_installer", a.filename,
                                  protocol::kind_text(remote_kind(a.kind))));
  const std::string ours = current_client_platform();
  if (a.platform != ours)
    return unexpected(
        fmt::format("Update rejected: {} is built for {}, this app runs as {}", a.filename, a.platform, ours));
  if (auto ok = rs::ensure_not_downgrade("Marnox", a.version, util::version::kClientVersion); !ok)
    return unexpected(std::move(ok.error()));
  return verified;
}

Expected<fs::path> artifact_path(const fs::path& dir, std::string_view name) {
  fs::path p(name);
  if (name.find_first_of("/\\") != std::string_view::npos || name.empty() || name == "." || name == ".." ||
      p.filename() != p) {
    std::string quoted;
    protocol::append_debug_string(quoted, name);
    return unexpected("invalid artifact filename: " + quoted);
  }
  return dir / p;
}

std::optional<std::string> verified_path(const fs::path& p, std::string_view sha256, std::uint64_t size) {
  std::error_code ec;
  auto len = fs::file_size(p, ec);
  if (ec || len != size) return std::nullopt;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  gnutls_hash_hd_t h;
  gnutls_hash_init(&h, GNUTLS_DIG_SHA256);
  std::vector<char> buf(1 << 20);
  std::uint64_t read_total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    gnutls_hash(h, buf.data(), static_cast<std::size_t>(n));
    read_total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  unsigned char out[32];
  gnutls_hash_deinit(h, out);
  if (!ok || read_total != size) return std::nullopt;
  if (base::hex::encode(std::span<const std::uint8_t>(out, 32)) != sha256) return std::nullopt;
  return base::utf8::to_valid(p.string());
}

}  // namespace marnox::app::updates
