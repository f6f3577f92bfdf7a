// The download directory and the temporary file a download writes into.
#include "marnox/app/attachment_file.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "marnox/app/downloads.hpp"

namespace marnox::app::attachment_file {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::system_category().message(err) + " (os error " + std::to_string(err) + ")"; }

}  // namespace

// Attachments land where every other download does.
Expected<fs::path> resolve_download_dir() { return downloads::resolve_download_dir(); }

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
