#pragma once
// What the project and file commands share with the rest of the client: the wait of the
// project changes (15 s), which test hosts shorten, and the upload limit.
#include <chrono>
#include <cstdint>

namespace marnox::app::files {

// An upload carries at most this many bytes of file content (25 MiB).
inline constexpr std::uint64_t kMaxUploadBytes = 25ull * 1024 * 1024;

std::chrono::steady_clock::duration project_wait();
void set_project_wait(std::chrono::steady_clock::duration d);

}  // namespace marnox::app::files
