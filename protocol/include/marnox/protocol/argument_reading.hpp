#pragma once
// Reading records from command arguments.

namespace marnox::protocol {

// While one is alive on the calling thread, records are read the way command arguments
// are: a surplus of array elements is "invalid length {n}, expected fewer elements in
// array" instead of naming the count in sequence, and a tagged enumeration's tag must be
// text (a node may also send the alternative's index). Nests.
class ArgumentReadingScope {
 public:
  ArgumentReadingScope();
  ~ArgumentReadingScope();
  ArgumentReadingScope(const ArgumentReadingScope&) = delete;
  ArgumentReadingScope& operator=(const ArgumentReadingScope&) = delete;
};

}  // namespace marnox::protocol
