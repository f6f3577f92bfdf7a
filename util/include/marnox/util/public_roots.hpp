#pragma once
// The root certificates trusted for public HTTPS services, fixed in the program: the Mozilla
// program's server roots as Debian's ca-certificates package held them where the program was
// built. Nothing on the machine it runs on adds to or takes from this set.
#include <cstddef>
#include <string_view>

namespace marnox::util::public_roots {

// Every root as PEM, one after another (with a "# name" line before each).
std::string_view pem();
// How many roots pem() holds.
std::size_t count();

}  // namespace marnox::util::public_roots
