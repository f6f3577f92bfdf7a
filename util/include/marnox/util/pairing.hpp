#pragma once
// Turning a typed pairing secret into the bytes both sides stretch, checking the node's
// challenge parameters, and the PBKDF2 derivation of the pairing verifier.
//
// Everything here is a pure function without state or I/O and may run on any thread.
// `derive_verifier` costs at least 600000 HMAC-SHA-256 rounds: run it on the blocking
// pool, never on a worker that serves asynchronous tasks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::pairing {

// The 32 symbols of a generated pairing code: digits and capitals without I, L, O, U.
inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kCodeLength = 20;
inline constexpr std::size_t kMinCustomChars = 16;
inline constexpr std::size_t kMaxCustomChars = 256;
inline constexpr std::uint32_t kMinIterations = 600000;
inline constexpr std::uint32_t kMaxIterations = 10000000;

using Salt = std::array<std::uint8_t, 16>;
using Verifier = std::array<std::uint8_t, 32>;

// The 20 ASCII symbols of a typed code: '-' and white space dropped anywhere, a-z folded
// to upper case, I and L read as 1, O as 0.
Expected<std::string> canonical_code(std::string_view typed);

// The UTF-8 bytes of a custom password trimmed of white space; 16 to 256 characters
// (Unicode scalar values) after trimming.
Expected<std::string> validate_custom_secret(std::string_view typed);

// The KDF input for the kind of secret the node asked for: the password rule when
// `custom`, the code rule otherwise. Never guessed from the shape of the text.
Expected<std::string> kdf_input(bool custom, std::string_view typed);

// Refuses iteration counts outside 600000..=10000000 before any work is spent on them.
Status<> check_challenge_iterations(std::uint32_t iterations);

// PBKDF2-HMAC-SHA-256 with a 32-byte output.
Expected<Verifier> derive_verifier(std::string_view input, const Salt& salt,
                                   std::uint32_t iterations);

}  // namespace marnox::util::pairing

namespace marnox::util::client_auth {

// The node's salt text: exactly 32 lowercase hexadecimal digits, giving 16 bytes.
Expected<pairing::Salt> parse_salt(std::string_view text);

}  // namespace marnox::util::client_auth
