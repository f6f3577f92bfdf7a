#include "marnox/util/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace marnox::util::files {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

namespace {

using Stage = ReadError::Stage;

Unexpected<ReadError> os_failure(Stage stage, int err) { return unexpected(ReadError{stage, err, os_error_text(err)}); }

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

// Opens a regular file for reading, with its size; a directory fails at Read with EISDIR,
// any other file that is not regular at Read with "not a regular file".
Expected<int, ReadError> open_regular(const std::filesystem::path& path, struct stat& st) {
  // Non-blocking, so that opening a FIFO nobody writes to returns at once; the type is
  // checked before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return os_failure(Stage::Open, errno);
  Closer closer{fd};
  if (::fstat(fd, &st) != 0) return os_failure(Stage::Read, errno);
  if (S_ISDIR(st.st_mode)) return os_failure(Stage::Read, EISDIR);
  if (!S_ISREG(st.st_mode)) return unexpected(ReadError{Stage::Read, 0, "not a regular file"});
  closer.fd = -1;
  return fd;
}

}  // namespace

Expected<std::string, ReadError> read_whole_file(const std::filesystem::path& path) {
  struct stat st {};
  auto opened = open_regular(path, st);
  if (!opened) return unexpected(std::move(opened.error()));
  const int fd = *opened;
  Closer closer{fd};
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(Stage::Read, errno);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Expected<std::vector<std::string>, ReadError> read_last_lines(const std::filesystem::path& path, std::size_t most) {
  std::vector<std::string> newest_first;
  struct stat st {};
  auto opened = open_regular(path, st);
  if (!opened) return unexpected(std::move(opened.error()));
  Closer closer{*opened};
  // Bytes past the size seen now are lines written meanwhile: left for the next read.
  off_t pos = st.st_size;
  // The pieces of the line being read, newest first, and whether the file's last byte has
  // been seen (a "\n" there ends the last line and starts none).
  std::vector<std::string> pieces;
  bool at_end = true;
  const auto finish_line = [&](std::string_view first) {
    std::string line(first);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) line += *it;
    pieces.clear();
    newest_first.push_back(std::move(line));
  };
  char buf[65536];
  while (pos > 0 && newest_first.size() < most) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(pos, sizeof buf));
    const ssize_t n = ::pread(closer.fd, buf, want, pos - static_cast<off_t>(want));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(Stage::Read, errno);
    }
    // Cut short meanwhile (the log was cleared): what is left is read as it stands.
    if (static_cast<std::size_t>(n) < want) break;
    pos -= static_cast<off_t>(want);
    std::string_view block(buf, want);
    if (at_end) {
      at_end = false;
      if (block.back() == '\n') block.remove_suffix(1);
    }
    for (std::size_t nl; newest_first.size() < most && (nl = block.rfind('\n')) != std::string_view::npos;) {
      finish_line(block.substr(nl + 1));
      block = block.substr(0, nl);
    }
    if (newest_first.size() < most) pieces.emplace_back(block);
  }
  if (newest_first.size() < most && !at_end) finish_line({});
  return std::vector<std::string>(std::make_move_iterator(newest_first.rbegin()),
                                  std::make_move_iterator(newest_first.rend()));
}

Expected<std::string, SettingsMiss> read_settings_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (text) return std::move(*text);
  const ReadError& e = text.error();
  if (e.stage == ReadError::Stage::Open && e.os_error == ENOENT) return unexpected(SettingsMiss::Missing);
  if (e.stage == ReadError::Stage::Read && (e.os_error == EISDIR || e.os_error == 0))
    return unexpected(SettingsMiss::NotAFile);
  return unexpected(SettingsMiss::Unreadable);
}

Status<> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return unexpected(os_error_text(ec.value()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(os_error_text(errno));
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return unexpected(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return unexpected(os_error_text(ENOTDIR));
  if (st.st_uid != ::geteuid()) return unexpected(dir.string() + " belongs to another user");
  if ((st.st_mode & 0077) != 0) return unexpected(dir.string() + " is open to other users");
  return Unit{};
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // A file system without the flag (some network and FUSE ones) refuses it outright.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  return link_then_unlink(from, to);
}

int link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // The bytes are safe under the new name from here on; an old name left behind is
  // replaced by the next save, which no longer touches them.
  (void)::unlink(from.c_str());
  return 0;
}

int create_replacing(const std::filesystem::path& path, unsigned mode) {
  // A directory there fails it (EISDIR), as opening it for writing would.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

namespace {

// Places `path` at the first free "{path}.corrupt-{UTC time}[-{n}]" with `place`, which
// never replaces an existing name (EEXIST then).
template <class Place>
MovedAside place_aside(const std::filesystem::path& path, Place place) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::filesystem::path first = path;
  first += ".corrupt-";
  first += stamp;
  MovedAside out{first, {}};
  // Two damaged files within one second share the stamp: the later one takes the next
  // free suffix, and no earlier copy is ever replaced.
  constexpr int kMaxTries = 1000;
  for (int n = 1; n <= kMaxTries; ++n) {
    if (n > 1) {
      // Appended a piece at a time: g++ 12 at -O3 takes `"-" + text` here for an
      // overlapping copy (a false positive of that release).
      out.to = first;
      out.to += "-";
      out.to += std::to_string(n);
    }
    const int err = place(path, out.to);
    if (err == 0) return out;
    if (err != EEXIST) {
      out.error = std::error_code(err, std::generic_category());
      return out;
    }
  }
  out.error = std::error_code(EEXIST, std::generic_category());
  return out;
}

// A new file `to` (never an existing one) with the bytes of `from`, readable by the user only.
int copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_whole_file(from);
  if (!bytes) return bytes.error().os_error ? bytes.error().os_error : EINVAL;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::string_view rest = *bytes;
  int err = 0;
  while (!rest.empty() && err == 0) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(to.c_str());
  return err;
}

}  // namespace

MovedAside move_aside_corrupt(const std::filesystem::path& path) { return place_aside(path, rename_no_replace); }

MovedAside keep_copy_aside(const std::filesystem::path& path) {
  return place_aside(path, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    // A second name for the same bytes, closed to others like the file that replaces the
    // first name (it may hold credentials); a file system without hard links gets a copy.
    if (::link(from.c_str(), to.c_str()) == 0) {
      struct stat st{};
      if (::stat(to.c_str(), &st) == 0 && (st.st_mode & 077) != 0) (void)::chmod(to.c_str(), st.st_mode & 07700);
      return 0;
    }
    const int err = errno;
    if (err == EEXIST || err == ENOENT) return err;
    return copy_no_replace(from, to);
  });
}

}  // namespace marnox::util::files
