#pragma once
// What the project and file commands share with the rest of the client: the wait of the
// project changes (15 s), which test hosts shorten, the upload limit, and the slots in
// which project changes and chunks of remote files wait for the node's answer.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "marnox/app/reply_slots.hpp"

namespace marnox::app {

// One chunk of a remote file or report attachment.
struct FsChunkReply {
  std::vector<std::uint8_t> data;
  std::uint64_t offset = 0;
  std::uint64_t total_size = 0;
  bool eof = false;
};

}  // namespace marnox::app

namespace marnox::app::files {

// An upload carries at most this many bytes of file content (25 MiB).
inline constexpr std::uint64_t kMaxUploadBytes = 25ull * 1024 * 1024;

std::chrono::steady_clock::duration project_wait();
void set_project_wait(std::chrono::steady_clock::duration d);

// Kept in AppState::room; the node's answers (and its errors) complete them.
struct Replies {
  // The node names no request in these answers; an update and a deletion wait for the
  // answer naming their project.
  SingleSlot<Status<>> project_create;
  SingleSlot<Status<>> project_update;
  SingleSlot<Status<>> project_delete;
  // Keyed by the request id of each chunk.
  KeyedSlots<std::string, Expected<FsChunkReply>> chunks;
};

}  // namespace marnox::app::files
