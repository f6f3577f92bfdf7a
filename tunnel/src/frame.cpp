#include "marnox/tunnel/frame.hpp"

#include <fmt/format.h>

#include "marnox/base/utf8.hpp"
#include "marnox/util/tls.hpp"

namespace marnox::tunnel::detail {

void encode_header(const Frame& f, std::array<unsigned char, kFrameHeaderSize>& out) {
  const auto len =
      f.kind == FrameKind::Close ? std::uint32_t{0} : static_cast<std::uint32_t>(f.payload.size());
  out[0] = static_cast<unsigned char>(f.kind);
  out[1] = static_cast<unsigned char>(len);
  out[2] = static_cast<unsigned char>(len >> 8);
  out[3] = static_cast<unsigned char>(len >> 16);
  out[4] = static_cast<unsigned char>(len >> 24);
}

IoError oversize_write(std::size_t len) {
  return {IoErrorKind::InvalidInput, fmt::format("tunnel frame of {} bytes exceeds limit", len), {}};
}

IoError write_zero() { return {IoErrorKind::WriteZero, "failed to write whole buffer", {}}; }

IoError early_eof() { return {IoErrorKind::UnexpectedEof, "early eof", {}}; }

IoError oversize_read(std::uint32_t len, std::uint32_t max) {
  return {IoErrorKind::InvalidData,
          fmt::format("tunnel frame of {} bytes exceeds the {} byte limit", len, max), {}};
}

IoError truncated_payload() {
  return {IoErrorKind::UnexpectedEof, "tunnel frame truncated mid-payload", {}};
}

IoError unknown_tag(unsigned tag) {
  return {IoErrorKind::InvalidData, fmt::format("unknown tunnel frame tag {}", tag), {}};
}

bool is_end_of_stream(const boost::system::error_code& ec) {
  // A peer that closes TCP without closing its TLS session first ends the stream as well:
  // whatever its origin, an end of file is the end of the stream.
  return ec == boost::asio::error::eof || util::tls::is_truncation(ec);
}

std::optional<IoError> check_utf8(const std::string& s) {
  const auto fault = base::utf8::first_fault(s);
  if (!fault) return std::nullopt;
  if (fault->truncated)
    return IoError{IoErrorKind::InvalidData,
                   fmt::format("incomplete utf-8 byte sequence from index {}", fault->offset), {}};
  return IoError{IoErrorKind::InvalidData,
                 fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->length, fault->offset),
                 {}};
}

}  // namespace marnox::tunnel::detail
