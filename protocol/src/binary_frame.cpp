#include "marnox/protocol/binary_frame.hpp"

namespace marnox::protocol {

std::optional<BinaryFrame> decode_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t kind = bytes[0];
  if (kind != 1 && kind != 2) return std::nullopt;
  if (bytes.size() < kBinaryFrameHeader) return std::nullopt;
  BinaryFrame f;
  f.kind = kind == 1 ? BinaryFrame::Kind::Output : BinaryFrame::Kind::SecondKind;
  f.session_id = Uuid::from_bytes(bytes.data() + 1);
  for (std::size_t i = 17; i < kBinaryFrameHeader; ++i) f.seq = (f.seq << 8) | bytes[i];
  f.data.assign(bytes.begin() + kBinaryFrameHeader, bytes.end());
  return f;
}

}  // namespace marnox::protocol
