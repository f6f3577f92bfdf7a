#include "marnox/tunnel/frame.hpp"

#include <fmt/format.h>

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
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case for JSON text: skip eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return IoError{IoErrorKind::InvalidData,
                     fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i), {}};
    }
    // Count the bytes of the longest valid prefix, as the error names how many were bad.
    std::size_t good = 1;
    for (; good < len && i + good < n; ++good) {
      const unsigned b = p[i + good];
      const bool ok = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
    }
    if (good == len) {
      i += len;
      continue;
    }
    if (i + good == n)
      return IoError{IoErrorKind::InvalidData,
                     fmt::format("incomplete utf-8 byte sequence from index {}", i), {}};
    return IoError{IoErrorKind::InvalidData,
                   fmt::format("invalid utf-8 sequence of {} bytes from index {}", good, i), {}};
  }
  return std::nullopt;
}

}  // namespace marnox::tunnel::detail
