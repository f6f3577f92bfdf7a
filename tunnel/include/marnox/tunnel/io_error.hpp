#pragma once
// The I/O error of the tunnel layers: a kind, the text shown for it and, for errors that
// came from the byte stream itself, the stream's own error code.
#include <boost/system/error_code.hpp>

#include <string>

namespace marnox::tunnel {

enum class IoErrorKind {
  InvalidInput,   // the caller asked for something the format cannot carry
  InvalidData,    // the peer sent bytes the format does not allow
  UnexpectedEof,  // the peer finished its half inside a frame
  WriteZero,      // the stream took no bytes
  BrokenPipe,     // the tunnel's sending side has ended
  Stream,         // passed on from the byte stream; see `code`
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Stream;
  std::string message;
  boost::system::error_code code;

  static IoError from_stream(const boost::system::error_code& ec) {
    return IoError{IoErrorKind::Stream, ec.message(), ec};
  }
  const std::string& what() const { return message; }
  bool operator==(const IoError&) const = default;
};

}  // namespace marnox::tunnel
