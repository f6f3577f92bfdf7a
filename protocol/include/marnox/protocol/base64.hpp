#pragma once
// The codec of byte fields that travel as Base64 text: the standard alphabet with "="
// padding, read only in canonical form.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::protocol {

class JsonWriter;
class Value;

namespace base64_field {

std::string encode(std::span<const std::uint8_t> bytes);
void append_encoded(std::span<const std::uint8_t> bytes, std::string& out);

// Error texts: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}.", "Invalid padding".
Expected<std::vector<std::uint8_t>> decode(std::string_view text);

// Writes the bytes as one JSON string.
void serialize(std::span<const std::uint8_t> bytes, JsonWriter& w);

// Reads a byte field from its JSON value: a string of canonical Base64; any other kind is
// the reader's type error ("invalid type: ..., expected a string").
Expected<std::vector<std::uint8_t>> deserialize(const Value& v);

}  // namespace base64_field
}  // namespace marnox::protocol
