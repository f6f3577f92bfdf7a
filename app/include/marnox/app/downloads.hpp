#pragma once
// Where fetched files land on this computer and how they get there: the user's download
// directory, the file-name rule of a download, a destination written through a temporary
// file that replaces the destination only once the whole file is in, and the chunk engine
// that fills it from a node.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "marnox/app/async.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::downloads {

// The directory named by XDG_<NAME>_DIR in "user-dirs.dirs" of the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config): "$HOME/..." relative to the home folder or an
// absolute path, shell escapes undone, the last line of a name winning. None when there is
// no home, no file or no such line.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view name);

// The user's download directory, else the client's cache folder (<cache>/dev.quelt.marnox);
// "resolve download dir: {}" when there is neither. Neither created nor checked.
Expected<std::filesystem::path> resolve_download_dir();

// The last component of `name` read as a slash-separated path ("." components and a
// trailing slash ignored); `fallback` when there is none or it ends in "..".
std::string last_component(std::string_view name, std::string_view fallback);

// `dir` joined with the last component of `name`, or the system's words for why it cannot
// be: "file name contains a NUL byte" anywhere in `name`, since the part kept must not be
// chosen by where the system stops reading, and "File name too long (os error 36)" for a
// component longer than `dir` takes or a joined path longer than the system reads (`dir`
// need not exist yet).
Expected<std::filesystem::path> last_component_in(const std::filesystem::path& dir, std::string_view name,
                                                  std::string_view fallback);

// Where a download named `filename` lands: its last component ("download" when it has none)
// in the download directory, which is created. Texts: "resolve download dir: {e}", "failed
// to create downloads dir: {e}", and "failed to create {path}: {why}" for a name that
// last_component_in refuses, before anything is created: for a NUL byte the system would
// end the name there, and another file than the one reported would be written; a name too
// long would be refused only once the whole file was in.
Expected<std::filesystem::path> download_dest(std::string_view filename);

// A step of a PendingFile that failed: the step's text, and the system's error that ended
// it, for callers whose own texts carry only that.
struct FileFault {
  std::string text;
  std::string cause;
};

// A destination being written. The bytes go to a fresh file beside `dest` (same folder,
// so the rename never crosses a file system), created exclusively without following links;
// commit() renames it over `dest`. Until then `dest` is untouched, and a file that was
// there survives a failed or abandoned download. The folder is held open from create() on,
// and the temporary file is reached through it: its name fits the folder whenever `dest`'s
// does, however long the path. Not thread-safe; one owner.
class PendingFile {
 public:
  // "failed to create {dest}: {os error}" when the folder is missing or `dest` is a folder
  // or too long for the system ("File name too long (os error 36)": PATH_MAX bytes or more,
  // or a name longer than its folder takes), and "failed to create {dest}: file name
  // contains a NUL byte" for a path the system would read only in part. Nothing is made
  // for a path refused for its length or bytes.
  static Expected<PendingFile, FileFault> create(const std::filesystem::path& dest);
  PendingFile(PendingFile&& o) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();  // removes the temporary file unless committed

  // Every byte, in order: "failed to write download: {os error}".
  Status<FileFault> write(std::span<const std::uint8_t> bytes);
  // The permission bits the file is saved with: "failed to create {dest}: {os error}".
  Status<FileFault> set_mode(mode_t mode);
  // Closes and renames over the destination: "failed to flush download: {os error}" or
  // "failed to save {dest}: {os error}".
  Status<FileFault> commit();
  // Removes the temporary file; the destination is left as it was.
  void discard();

  const std::filesystem::path& dest() const { return dest_; }

 private:
  PendingFile(std::filesystem::path dest, int dir_fd, std::string temp_name, int fd);
  std::filesystem::path dest_;
  int dir_fd_ = -1;        // dest's folder, opened as a path only
  std::string temp_name_;  // in that folder
  int fd_ = -1;
  bool done_ = false;
};

// Every chunk asked for is this long.
inline constexpr std::uint32_t kChunkLen = 8u * 1024u * 1024u;

// How long one chunk may take (60 s); tests shorten it.
std::chrono::steady_clock::duration chunk_wait();
void set_chunk_wait(std::chrono::steady_clock::duration d);

// Builds the JSON text of one chunk request for a fresh request id and an offset.
using ChunkRequestText = std::function<std::string(const std::string& request_id, std::uint64_t offset)>;

// What a file download reports when one chunk takes longer than its wait.
inline constexpr std::string_view kFileChunkTimedOut = "timed out waiting for file chunk";

// Parks a waiter under a fresh version-4 request id in the files domain's chunk slots,
// queues the request on `link` and waits `wait` for the answer. Texts: the send's error, `timed_out`,
// "internal error: reply channel closed", or the node's own. The waiter's entry is gone on
// every way out, so a chunk that comes after its wait is dropped by the event loop.
Task<Expected<FsChunkReply>> request_chunk(AppState& state, const ws::Link& link, const ChunkRequestText& make,
                                           std::uint64_t offset, std::chrono::steady_clock::duration wait,
                                           std::string_view timed_out = kFileChunkTimedOut);

// "chunk at offset {} where {} was expected" unless the chunk starts where it was asked for.
Status<> check_chunk_offset(const FsChunkReply& chunk, std::uint64_t asked);

// After each chunk is written: bytes received so far and the chunk's total size.
using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Fills `file` chunk after chunk from offset 0 until the end flag, then commits it; the
// writes and the commit run on the blocking pool. A chunk at another offset than asked for,
// an end short of or past the total, an empty chunk before the end, or any failure of a
// request or a write ends it with its text; the caller's PendingFile then removes only its
// temporary file. Each chunk waits chunk_wait(), and `timed_out` names a wait that ran out.
Task<Status<>> stream_to_file(AppState& state, const ws::Link& link, PendingFile& file,
                              const ChunkRequestText& make, const Progress& progress,
                              std::string_view timed_out = kFileChunkTimedOut);

}  // namespace marnox::app::downloads
