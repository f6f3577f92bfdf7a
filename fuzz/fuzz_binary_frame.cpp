// Feeds arbitrary bytes to the decoder of the node's binary output frames. A frame that
// decodes, written again in the same layout, must give back exactly its bytes; its session
// id must survive its text form; the payload is a copy of the rest, no more.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "marnox/protocol/binary_frame.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::protocol;
using marnox::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<BinaryFrame> f;
  {
    marnox::fuzz::AllocationWatch watch(size);
    f = decode_frame(std::span<const std::uint8_t>(data, size));
  }
  const bool is_frame = size >= kBinaryFrameHeader && (data[0] == 1 || data[0] == 2);
  require(f.has_value() == is_frame, "a frame decodes when it should not, or fails when it should");
  if (!f) return 0;
  std::vector<std::uint8_t> again;
  again.push_back(static_cast<std::uint8_t>(f->kind));
  again.insert(again.end(), f->session_id.bytes.begin(), f->session_id.bytes.end());
  for (int shift = 56; shift >= 0; shift -= 8) again.push_back(static_cast<std::uint8_t>(f->seq >> shift));
  again.insert(again.end(), f->data.begin(), f->data.end());
  require(again.size() == size && std::equal(again.begin(), again.end(), data),
          "a decoded frame, written again, differs from its bytes");
  auto id = Uuid::parse(f->session_id.to_string());
  require(id.has_value() && *id == f->session_id, "a session id does not survive its text form",
          f->session_id.to_string());
  auto second = decode_frame(std::span<const std::uint8_t>(again.data(), again.size()));
  require(second.has_value() && *second == *f, "a re-written frame decodes differently");
  return 0;
}
