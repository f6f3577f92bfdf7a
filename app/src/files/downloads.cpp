#include "marnox/app/downloads.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <fmt/format.h>

#include "marnox/app/paths.hpp"
#include "marnox/base/hex.hpp"
#include "marnox/util/file_names.hpp"
#include "marnox/util/files.hpp"

namespace fs = std::filesystem;

namespace marnox::app::downloads {
namespace {

std::string os_text(int err) { return util::files::os_error_text(err); }

// Undoes the backslash escapes of a double-quoted shell word.
std::string shell_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

std::string random_suffix() {
  std::uint8_t b[8];
  gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b);
  return base::hex::encode(b);
}

std::string uuid_v4() {
  std::uint8_t b[16];
  gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b);
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  return protocol::Uuid::from_bytes(b).to_string();
}

std::atomic<std::int64_t> g_chunk_wait_ms{60000};

// A blocking step's outcome as run_blocking needs it (default-constructible): its error text.
using StepError = std::optional<std::string>;
StepError error_of(Status<FileFault> s) { return s ? StepError{} : StepError{std::move(s.error().text)}; }

}  // namespace

std::optional<fs::path> xdg_user_dir(std::string_view name) {
  auto home = paths::home_dir();
  auto config = paths::config_home();
  if (!home || !config) return std::nullopt;
  auto text = util::files::read_whole_file(*config / "user-dirs.dirs");
  if (!text) return std::nullopt;
  const std::string key = "XDG_" + std::string(name) + "_DIR";
  std::optional<fs::path> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME/")) {
      found = *home / shell_unescape(value.substr(6));
    } else if (value == "$HOME") {
      found = *home;
    } else if (value.starts_with("/")) {
      found = fs::path(shell_unescape(value));
    }
  }
  return found;
}

Expected<fs::path> resolve_download_dir() {
  if (auto d = xdg_user_dir("DOWNLOAD")) return *d;
  if (auto c = paths::cache_home()) return *c / paths::kIdentifier;
  return unexpected(std::string("resolve download dir: the per-user cache directory is unknown"));
}

std::string last_component(std::string_view name, std::string_view fallback) {
  // Components from the end: "." and empty ones (repeated or trailing slashes) are skipped;
  // ".." or the root leave no name.
  while (!name.empty()) {
    const auto slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == ".") {
      if (slash == std::string_view::npos) break;
      name = name.substr(0, slash);
      continue;
    }
    if (last == "..") break;
    return std::string(last);
  }
  return std::string(fallback);
}

Expected<fs::path> last_component_in(const fs::path& dir, std::string_view name, std::string_view fallback) {
  if (auto whole = util::file_names::whole(name); !whole) return unexpected(std::move(whole.error()));
  auto joined = util::file_names::join_name(dir, last_component(name, fallback));
  if (!joined) return joined;
  if (auto fits = util::file_names::fits(*joined); !fits) return unexpected(std::move(fits.error()));
  return joined;
}

Expected<fs::path> download_dest(std::string_view filename) {
  auto dir = resolve_download_dir();
  if (!dir) return unexpected(std::move(dir.error()));
  auto dest = last_component_in(*dir, filename, "download");
  if (!dest)
    return unexpected(fmt::format("failed to create {}: {}", (*dir / last_component(filename, "download")).string(),
                                  dest.error()));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return unexpected("failed to create downloads dir: " + os_text(ec.value()));
  return dest;
}

// ---- PendingFile ------------------------------------------------------------------------

PendingFile::PendingFile(fs::path dest, int dir_fd, std::string temp_name, int fd)
    : dest_(std::move(dest)), dir_fd_(dir_fd), temp_name_(std::move(temp_name)), fd_(fd) {}

PendingFile::PendingFile(PendingFile&& o) noexcept
    : dest_(std::move(o.dest_)),
      dir_fd_(std::exchange(o.dir_fd_, -1)),
      temp_name_(std::move(o.temp_name_)),
      fd_(std::exchange(o.fd_, -1)),
      done_(std::exchange(o.done_, true)) {}

PendingFile::~PendingFile() {
  discard();
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

namespace {
// What the temporary name adds to the destination's: "." name "." suffix ".part".
constexpr std::size_t kTempExtra = 1 + 1 + 16 + 5;
}  // namespace

Expected<PendingFile, FileFault> PendingFile::create(const fs::path& dest) {
  auto fail = [&](std::string cause) -> Unexpected<FileFault> {
    return unexpected(FileFault{fmt::format("failed to create {}: {}", dest.string(), cause), cause});
  };
  if (auto whole = util::file_names::whole(dest.native()); !whole) return fail(std::move(whole.error()));
  // The empty path opens nothing, as the system says for it; a temporary file is not made in
  // the working folder for it.
  if (dest.empty()) return fail(os_text(ENOENT));
  // A name the folder cannot take would only fail at the rename, once the whole file is in.
  if (auto fits = util::file_names::fits(dest); !fits) return fail(std::move(fits.error()));
  struct stat st{};
  if (::stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(os_text(EISDIR));
  const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
  // The temporary file and the rename are reached from the folder itself: beside a path as
  // long as the system takes, the temporary one would pass that length.
  const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return fail(os_text(errno));
  // Cut, so that a destination whose name is near the longest its folder takes still gets a
  // temporary name beside it.
  const std::size_t limit = util::file_names::name_max(dir);
  const std::string base = dest.filename().string().substr(0, limit > kTempExtra ? limit - kTempExtra : 0);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = "." + base + "." + random_suffix() + ".part";
    const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return PendingFile(dest, dir_fd, std::move(temp), fd);
    if (errno != EEXIST) {
      const int err = errno;
      ::close(dir_fd);
      return fail(os_text(err));
    }
  }
  ::close(dir_fd);
  return fail(os_text(EEXIST));
}

namespace {
Unexpected<FileFault> step_failed(std::string_view step, int err) {
  std::string cause = os_text(err);
  return unexpected(FileFault{fmt::format("{}: {}", step, cause), std::move(cause)});
}
}  // namespace

Status<FileFault> PendingFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return step_failed("failed to write download", n < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Unit{};
}

Status<FileFault> PendingFile::set_mode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) return step_failed("failed to create " + dest_.string(), errno);
  return Unit{};
}

Status<FileFault> PendingFile::commit() {
  const int fd = std::exchange(fd_, -1);
  // On disk before the rename: it may replace a file of the same name, and a crash must not
  // leave an empty one in its place.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return step_failed("failed to flush download", err);
  }
  if (::close(fd) != 0) return step_failed("failed to flush download", errno);
  const std::string name = dest_.filename().string();
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name.c_str()) != 0)
    return step_failed("failed to save " + dest_.string(), errno);
  done_ = true;
  return Unit{};
}

void PendingFile::discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
}

// ---- chunks -----------------------------------------------------------------------------

std::chrono::steady_clock::duration chunk_wait() { return std::chrono::milliseconds(g_chunk_wait_ms.load()); }
void set_chunk_wait(std::chrono::steady_clock::duration d) {
  g_chunk_wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Every value handed to co_await is named first (the g++ 12 coroutine fault of temporaries).
Task<Expected<FsChunkReply>> request_chunk(AppState& state, const ws::Link& link, const ChunkRequestText& make,
                                           std::uint64_t offset, std::chrono::steady_clock::duration wait,
                                           std::string_view timed_out) {
  const std::string id = uuid_v4();
  auto& chunks = state.room<files::Replies>().chunks;
  auto queue = [&] { return link.send_text(make(id, offset)); };
  auto exchange = chunks.exchange(id, queue, wait);
  auto r = co_await std::move(exchange);
  if (!r) co_return unexpected(std::move(r.error()).say("internal error: reply channel closed", timed_out));
  co_return std::move(*r);
}

Status<> check_chunk_offset(const FsChunkReply& chunk, std::uint64_t asked) {
  // A chunk from elsewhere in the file would leave a hole or a repeat where it is written,
  // and an end flag computed from its offset could pass a short file as whole.
  if (chunk.offset != asked) return unexpected(fmt::format("chunk at offset {} where {} was expected", chunk.offset, asked));
  return Unit{};
}

Task<Status<>> stream_to_file(AppState& state, const ws::Link& link, PendingFile& file,
                              const ChunkRequestText& make, const Progress& progress, std::string_view timed_out) {
  std::uint64_t received = 0;
  const auto wait = chunk_wait();
  for (;;) {
    auto request = request_chunk(state, link, make, received, wait, timed_out);
    auto answer = co_await std::move(request);
    if (!answer) co_return unexpected(std::move(answer.error()));
    auto chunk = std::make_shared<FsChunkReply>(std::move(*answer));
    if (auto placed = check_chunk_offset(*chunk, received); !placed) co_return placed;
    auto write = run_blocking([&file, chunk] { return error_of(file.write(chunk->data)); });
    auto write_error = co_await std::move(write);
    if (write_error) co_return unexpected(std::move(*write_error));
    received += chunk->data.size();
    if (progress) progress(received, chunk->total_size);
    if (chunk->eof) {
      // An end flag short of the total (or past it) would save a truncated file as a success.
      if (received != chunk->total_size)
        co_return unexpected(fmt::format("download ended at {} of {} bytes", received, chunk->total_size));
      auto commit = run_blocking([&file] { return error_of(file.commit()); });
      auto commit_error = co_await std::move(commit);
      if (commit_error) co_return unexpected(std::move(*commit_error));
      co_return Unit{};
    }
    if (chunk->data.empty()) co_return unexpected(std::string("download stalled: empty chunk before end of file"));
  }
}

}  // namespace marnox::app::downloads
