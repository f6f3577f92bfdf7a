#pragma once
// Readings of a JSON text by its tokens alone, without parsing it: where it writes lone
// surrogates, and the members of its top-level object as written. For the readers that
// must say something about a text the parser refuses as a whole.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marnox::protocol::json_text {

// Where `text` writes a lone UTF-16 surrogate as an escape inside a string: "\udc80", or
// "\ud83d" not followed by the escape of a low surrogate. JSON's grammar admits one (a page's
// serialiser writes it for a string that holds one), but it is no Unicode text, and the
// parser refuses the whole text for it. The offsets of their backslashes, in order.
std::vector<std::size_t> lone_surrogates(std::string_view text);

// `text` with each escape at `at` (from lone_surrogates) written as "\ufffd" instead, so
// that the parser takes it. The same length, so every offset into it is one into `text`.
std::string without_lone_surrogates(std::string_view text, std::span<const std::size_t> at);

// One member of an object as its text writes it.
struct MemberText {
  std::string key;         // unescaped where it can be; else as written
  std::size_t at = 0;      // where the value starts in the text
  std::string_view value;  // the value's text

  // Whether the byte at `offset` of the text lies in the value.
  bool holds(std::size_t offset) const { return offset >= at && offset < at + value.size(); }
};

// The members of the object that `text` holds at its top level, in order, repeated keys
// included. A text that is not one object gives the members before its first fault.
std::vector<MemberText> top_level_members(std::string_view text);

}  // namespace marnox::protocol::json_text
