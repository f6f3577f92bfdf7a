#pragma once
// The pasted files of a chat turn: their argument form and the check that decodes and
// measures them before anything goes to the node.
#include <cstddef>
#include <string>
#include <vector>

#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::chats {

inline constexpr std::size_t kMaxPastedFiles = 16;
inline constexpr std::size_t kMaxPastedFileBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kMaxPastedTotalBytes = 32 * 1024 * 1024;

// One pasted file as the user interface hands it over; its keys are snake_case inside the
// camelCase arguments of `chat_send`.
struct ChatFileUploadInput {
  std::string name;
  std::string data_base64;
};
MARNOX_RECORD(ChatFileUploadInput, "ChatFileUploadInput",
              field<&ChatFileUploadInput::name>(),
              field<&ChatFileUploadInput::data_base64>());

// The files in their order, decoded, or the first fault: the count first, then file by
// file its Base64, its own size and the running total.
Expected<std::vector<protocol::ChatFileUpload>> decode_chat_files(const std::vector<ChatFileUploadInput>& files);

}  // namespace marnox::app::chats
