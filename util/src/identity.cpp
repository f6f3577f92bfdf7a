#include "marnox/util/identity.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "marnox/base/hex.hpp"
#include "marnox/util/log.hpp"
#include "marnox/util/text.hpp"

namespace marnox::util::identity {

std::string identity_hex(const Key& key) { return base::hex::encode(key); }

Expected<Key> parse_hex32(std::string_view text) {
  Key key{};
  if (!base::hex::decode(text, key)) return unexpected(std::string("expected 64 lowercase hex characters"));
  return key;
}

Expected<Key> parse_identity_hex(std::string_view text) {
  auto key = parse_hex32(text);
  if (!key) return unexpected(std::string("identity must be 64 lowercase hex characters"));
  return key;
}

std::string fingerprint_of(const Key& key) {
  auto hex = identity_hex(key);
  return fmt::format("{}-{}-{}-{}", hex.substr(0, 4), hex.substr(4, 4), hex.substr(8, 4),
                     hex.substr(12, 4));
}

std::optional<Key> parse_pin(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto trimmed = text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  auto key = parse_identity_hex(trimmed);
  if (!key) {
    spdlog::warn("ignoring a malformed node identity pin error=\"{}\"", key.error());
    return std::nullopt;
  }
  return *key;
}

std::string debug_string(const ServerPin& pin) {
  if (auto* e = std::get_if<Expect>(&pin)) return fmt::format("Expect({})", identity_hex(e->key));
  return "AnyEd25519";
}

ServerPin pin_from(const std::optional<Key>& key) {
  if (key) return Expect{*key};
  return AnyEd25519{};
}

SeenKeySlot::Record SeenKeySlot::record(const Key& key) {
  std::lock_guard lock(mu_);
  if (!key_) {
    key_ = key;
    return Record::Stored;
  }
  return *key_ == key ? Record::Same : Record::Different;
}

std::optional<Key> SeenKeySlot::get() const {
  std::lock_guard lock(mu_);
  return key_;
}

std::optional<Key> key_from_spki(std::span<const std::uint8_t> spki) {
  if (spki.size() != kEd25519SpkiSize) return std::nullopt;
  if (!std::equal(kEd25519SpkiPrefix.begin(), kEd25519SpkiPrefix.end(), spki.begin()))
    return std::nullopt;
  Key key{};
  std::copy(spki.begin() + kEd25519SpkiPrefix.size(), spki.end(), key.begin());
  return key;
}

std::array<std::uint8_t, kEd25519SpkiSize> spki_of(const Key& key) {
  std::array<std::uint8_t, kEd25519SpkiSize> out{};
  std::copy(kEd25519SpkiPrefix.begin(), kEd25519SpkiPrefix.end(), out.begin());
  std::copy(key.begin(), key.end(), out.begin() + kEd25519SpkiPrefix.size());
  return out;
}

std::string identity_mismatch_text(const Key& expected, const Key& presented) {
  return fmt::format(
      "node identity changed: expected {}, the node presented {}; the connection was refused "
      "before any credential was sent",
      fingerprint_of(expected), fingerprint_of(presented));
}

std::string identity_changed_text(std::string_view address, const Key& expected,
                                  const Key& presented) {
  return fmt::format(
      "IDENTITY_CHANGED:{}:{}:{} {} now presents identity {} instead of {} and could not prove "
      "it knows this profile's token. Nothing was sent.",
      identity_hex(expected), identity_hex(presented), address, address,
      fingerprint_of(presented), fingerprint_of(expected));
}

}  // namespace marnox::util::identity
