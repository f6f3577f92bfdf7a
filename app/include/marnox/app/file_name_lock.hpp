#pragma once
// One download at a time per destination file. Two routes can fetch the same artefact into
// the same folder (a manifest update and a node's artefact stream, or the same one asked for
// twice); each writes through its own temporary file, and the second must wait for the first
// and then find the finished file rather than race it to the rename.
#include <filesystem>
#include <memory>

#include "marnox/app/async.hpp"

namespace marnox::app::downloads {

class FileNameGuard {
 public:
  FileNameGuard() = default;
  FileNameGuard(FileNameGuard&&) noexcept = default;
  FileNameGuard& operator=(FileNameGuard&& o) noexcept {
    guard_ = std::move(o.guard_);  // the old lock goes before the entry that holds it
    entry_ = std::move(o.entry_);
    return *this;
  }
  // Releases the file name for the next waiter.
  ~FileNameGuard() = default;

  struct Entry;

 private:
  friend Task<FileNameGuard> lock_file_name(const std::filesystem::path& dest);
  // Declared before the guard so the lock is released before the entry can go.
  std::shared_ptr<Entry> entry_;
  AsyncMutex::Guard guard_;
};

// Waits (FIFO) until no other holder has `dest`, compared as a lexically normal path. Runs on
// the caller's executor; the process-wide table is held only while the entry is looked up.
Task<FileNameGuard> lock_file_name(const std::filesystem::path& dest);

// How many destinations are held or waited for now; for tests.
std::size_t file_names_in_use();

}  // namespace marnox::app::downloads
