#pragma once
// Small text helpers shared by the address, pin and pairing readers.
#include <string_view>

namespace marnox::util::text {

// Strips leading and trailing Unicode white space (the White_Space property) from UTF-8 text.
// Invalid UTF-8 is left in place: only well-formed white-space sequences are removed.
std::string_view trim(std::string_view s);

// ASCII-only case-insensitive comparisons.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);

}  // namespace marnox::util::text
