#pragma once
// Where downloads land and how a download reaches its file: bytes go to a temporary file
// beside the destination, which takes the destination's name only once the download is
// whole. A failed download removes its temporary file and nothing else, so a file that was
// at the destination before survives it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::attachment_file {

// The user's download directory (the DOWNLOAD entry of user-dirs.dirs), else the client's
// cache directory; "resolve download dir: {reason}" when neither is known. Neither created
// nor checked.
Expected<std::filesystem::path> resolve_download_dir();

// The last component of `name` when it is a usable file name, else "download".
std::string file_name_of(const std::string& name);

// One download in progress. Blocking: run its calls on the blocking pool. Not thread-safe;
// one task owns it.
class TempFile {
 public:
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();  // removes the temporary file unless committed

  // Creates the temporary file in `dest`'s folder (permission 0666 less the umask).
  // "failed to create {dest}: {reason}".
  static Expected<TempFile> create(const std::filesystem::path& dest);
  // Appends all of `bytes`: "failed to write download: {reason}".
  Status<> write(std::span<const std::uint8_t> bytes);
  // Closes the file and renames it onto the destination: "failed to flush download:
  // {reason}" / "failed to rename download: {reason}".
  Status<> commit();
  // Closes and removes the temporary file; the destination is not touched.
  void discard();

  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  int fd_ = -1;
  std::filesystem::path dest_;
  std::filesystem::path temp_;
};

}  // namespace marnox::app::attachment_file
