#pragma once
// Reading records from command arguments.

namespace marnox::protocol {

// While one is alive on the calling thread, records are read the way command arguments
// are: a surplus of array elements is "invalid length {n}, expected fewer elements in
// array" instead of naming the count in sequence. Nests.
class ArgumentReadingScope {
 public:
  ArgumentReadingScope();
  ~ArgumentReadingScope();
  ArgumentReadingScope(const ArgumentReadingScope&) = delete;
  ArgumentReadingScope& operator=(const ArgumentReadingScope&) = delete;
};

}  // namespace marnox::protocol
