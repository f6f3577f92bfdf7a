#pragma once
// What one streamed chunk of a client artefact came to: the download module gives it, the
// event loop turns it into the page's events. Apart from both, so that neither pulls in the
// other's headers.
#include <cstdint>
#include <string>
#include <variant>

namespace marnox::app::client_artifacts {

// No verified download asked for the chunk.
struct NotPending {};
struct Progress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};
struct Complete {
  std::string path;
};
struct Failed {
  std::string message;
};
using ChunkOutcome = std::variant<NotPending, Progress, Complete, Failed>;

}  // namespace marnox::app::client_artifacts
