#pragma once
// The binary message a node sends for terminal output: kind byte, 16 raw UUID bytes, a
// big-endian u64 sequence number, then the payload to the end of the message.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "marnox/protocol/codec_types.hpp"

namespace marnox::protocol {

struct BinaryFrame {
  enum class Kind : std::uint8_t { Output = 1, SecondKind = 2 };
  Kind kind = Kind::Output;
  Uuid session_id;
  std::uint64_t seq = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const BinaryFrame&) const = default;
};

inline constexpr std::size_t kBinaryFrameHeader = 25;

// None when the bytes are not a frame: empty, a kind other than 1 or 2, or shorter than
// the header. The payload is copied and not examined.
std::optional<BinaryFrame> decode_frame(std::span<const std::uint8_t> bytes);

}  // namespace marnox::protocol
