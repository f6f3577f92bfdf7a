// The download directory and the temporary file a download writes into.
#include "marnox/app/attachment_file.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "marnox/app/paths.hpp"

namespace marnox::app::attachment_file {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::system_category().message(err) + " (os error " + std::to_string(err) + ")"; }

// The DOWNLOAD entry of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/..." or an absolute path.
// "$HOME/" alone means the user turned the folder off.
std::optional<fs::path> user_download_dir() {
  const auto home = paths::home_dir();
  const auto config = paths::config_home();
  if (!home || !config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string v = line.substr(start + key.size());
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    fs::path p;
    if (v.rfind("$HOME", 0) == 0) {
      std::string rest = v.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      if (rest.empty()) {
        found.reset();
        continue;
      }
      p = *home / rest;
    } else if (!v.empty() && v.front() == '/') {
      p = v;
    } else {
      continue;
    }
    found = p;  // the last entry counts
  }
  return found;
}

}  // namespace

Expected<fs::path> resolve_download_dir() {
  if (auto d = user_download_dir()) return *d;
  if (auto c = paths::cache_home()) return *c / paths::kIdentifier;
  return unexpected(std::string("resolve download dir: no cache directory"));
}

std::string file_name_of(const std::string& name) {
  const fs::path p(name);
  const fs::path last = p.filename();
  const std::string s = last.string();
  if (s.empty() || s == "." || s == "..") return "download";
  return s;
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dest_(std::move(other.dest_)), temp_(std::move(other.temp_)) {
  other.temp_.clear();
}

TempFile::~TempFile() { discard(); }

Expected<TempFile> TempFile::create(const fs::path& dest) {
  TempFile t;
  t.dest_ = dest;
  const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
  const std::string base = dest.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::uint8_t r[6];
    if (gnutls_rnd(GNUTLS_RND_NONCE, r, sizeof r) != 0) return unexpected("failed to create " + dest.string() + ": no random source");
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4], r[5]);
    fs::path temp = folder / ("." + base + "." + suffix + ".part");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      t.fd_ = fd;
      t.temp_ = std::move(temp);
      return t;
    }
    if (errno != EEXIST) return unexpected("failed to create " + dest.string() + ": " + os_error(errno));
  }
  return unexpected("failed to create " + dest.string() + ": " + os_error(EEXIST));
}

Status<> TempFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected("failed to write download: " + os_error(errno));
    }
    if (n == 0) return unexpected(std::string("failed to write download: failed to write whole buffer"));
    done += static_cast<std::size_t>(n);
  }
  return Unit{};
}

Status<> TempFile::commit() {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return unexpected("failed to flush download: " + os_error(errno));
  std::error_code ec;
  fs::rename(temp_, dest_, ec);
  if (ec) return unexpected("failed to rename download: " + ec.message());
  temp_.clear();
  return Unit{};
}

void TempFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
}

}  // namespace marnox::app::attachment_file
