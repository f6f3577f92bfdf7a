#pragma once
// Node identity keys: their text form, pins, the short fingerprint, and the seen-key slot
// that the raw-public-key TLS verifier fills during a dial.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::identity {

using Key = std::array<std::uint8_t, 32>;

// 64 lowercase hexadecimal digits, most significant digit of each byte first.
std::string identity_hex(const Key& key);
// Exactly 64 characters of 0-9a-f; else "expected 64 lowercase hex characters".
Expected<Key> parse_hex32(std::string_view text);
// As parse_hex32, with the error "identity must be 64 lowercase hex characters".
Expected<Key> parse_identity_hex(std::string_view text);
// First 16 digits in four groups of four joined by "-": always 19 characters.
std::string fingerprint_of(const Key& key);

// Reads a stored pin. Absent or blank gives no pin; a malformed one is logged as a warning
// and also gives no pin, so a bad profile entry never blocks a connection by itself.
std::optional<Key> parse_pin(std::optional<std::string_view> text);

// What the TLS verifier accepts from a node.
struct Expect {
  Key key;
  bool operator==(const Expect&) const = default;
};
struct AnyEd25519 {
  bool operator==(const AnyEd25519&) const = default;
};
using ServerPin = std::variant<Expect, AnyEd25519>;
std::string debug_string(const ServerPin& pin);
ServerPin pin_from(const std::optional<Key>& key);

// A set-once cell for the key a node presented. Safe to use from any thread.
class SeenKeySlot {
 public:
  enum class Record { Stored, Same, Different };
  // Stores the key when the slot is empty; afterwards only reports whether it matches.
  Record record(const Key& key);
  std::optional<Key> get() const;

 private:
  mutable std::mutex mu_;
  std::optional<Key> key_;
};

// The 44-byte Ed25519 SubjectPublicKeyInfo a node sends in place of a certificate.
inline constexpr std::array<std::uint8_t, 12> kEd25519SpkiPrefix = {
    0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
inline constexpr std::size_t kEd25519SpkiSize = 44;
// The key inside such an encoding, or none when the bytes are anything else.
std::optional<Key> key_from_spki(std::span<const std::uint8_t> spki);
std::array<std::uint8_t, kEd25519SpkiSize> spki_of(const Key& key);

// Text of a refused dial whose node presented another key than the pin.
std::string identity_mismatch_text(const Key& expected, const Key& presented);
// Text of a refused change of a pinned identity; programs read the "IDENTITY_CHANGED:" part.
std::string identity_changed_text(std::string_view address, const Key& expected,
                                  const Key& presented);

}  // namespace marnox::util::identity
