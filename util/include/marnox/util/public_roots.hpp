#pragma once
// The root certificates trusted for public HTTPS services, built into the program (the Mozilla program's server roots as Debian's ca-certificates ships them).
// Nothing on the machine at run time adds to or takes from this set.
#include <cstddef>
#include <string_view>

namespace marnox::util::public_roots {

// Every root as PEM, one after another (with a "# name" line before each).
std::string_view pem();
// How many roots pem() holds.
std::size_t count();

}  // namespace marnox::util::public_roots
