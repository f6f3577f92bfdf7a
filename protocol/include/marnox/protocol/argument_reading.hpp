#pragma once
// Reading records from command arguments.

namespace marnox::protocol {

// While one is alive on the calling thread, records are read the way command arguments
// are: a surplus of array elements is "invalid length {n}, expected fewer elements in
// array" instead of naming the count in sequence, a tagged enumeration's tag must be
// text (a node may also send the alternative's index), and the one-key object form of a
// unit value takes null alone (a node may also send `{}`). Nests.
class ArgumentReadingScope {
 public:
  ArgumentReadingScope();
  ~ArgumentReadingScope();
  ArgumentReadingScope(const ArgumentReadingScope&) = delete;
  ArgumentReadingScope& operator=(const ArgumentReadingScope&) = delete;
};

}  // namespace marnox::protocol
