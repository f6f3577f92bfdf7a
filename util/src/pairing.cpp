#include "marnox/util/pairing.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <fmt/format.h>
#include <optional>

namespace marnox::util::pairing {
namespace {

struct Decoded {
  char32_t c;
  std::size_t len;  // bytes taken from the text
};

// One Unicode scalar value from the front of `s`, or none when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::optional<Decoded> decode_one(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t len;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
      (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return std::nullopt;
  return Decoded{c, len};
}

// The last scalar value of `s`: UTF-8 lets us find its first byte by skipping
// continuation bytes backwards.
std::optional<Decoded> decode_last(std::string_view s) {
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 &&
         (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  auto d = decode_one(s.substr(start));
  if (!d || d->len != s.size() - start) return std::nullopt;
  return d;
}

const std::string kCodeLengthError = "a pairing code has 20 characters (XXXXX-XXXXX-XXXXX-XXXXX)";
const std::string kCodeSymbolError = "a pairing code uses only 0-9 and A-Z without U";

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    auto d = decode_one(text);
    if (!d || !is_unicode_space(d->c)) break;
    text.remove_prefix(d->len);
  }
  while (!text.empty()) {
    auto d = decode_last(text);
    if (!d || !is_unicode_space(d->c)) break;
    text.remove_suffix(d->len);
  }
  return text;
}

Expected<std::string> canonical_code(std::string_view typed) {
  std::string out;
  out.reserve(kCodeLength);
  while (!typed.empty()) {
    auto d = decode_one(typed);
    if (!d) return unexpected(kCodeSymbolError);
    typed.remove_prefix(d->len);
    char32_t c = d->c;
    if (c == U'-' || is_unicode_space(c)) continue;
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    if (c == U'I' || c == U'L') c = U'1';
    if (c == U'O') c = U'0';
    if (c >= 0x80 || kCodeAlphabet.find(static_cast<char>(c)) == std::string_view::npos)
      return unexpected(kCodeSymbolError);
    out.push_back(static_cast<char>(c));
  }
  if (out.size() != kCodeLength) return unexpected(kCodeLengthError);
  return out;
}

Expected<std::string> validate_custom_secret(std::string_view typed) {
  const std::string_view trimmed = trim_unicode_space(typed);
  // Characters are counted, not bytes. A byte that does not decode (never the case for
  // text that arrived as JSON) counts as one character and is kept as it is.
  std::size_t chars = 0;
  for (std::string_view rest = trimmed; !rest.empty(); ++chars) {
    auto d = decode_one(rest);
    rest.remove_prefix(d ? d->len : 1);
  }
  if (chars < kMinCustomChars)
    return unexpected(
        fmt::format("a custom pairing password needs at least {} characters", kMinCustomChars));
  if (chars > kMaxCustomChars)
    return unexpected(
        fmt::format("a custom pairing password has at most {} characters", kMaxCustomChars));
  return std::string(trimmed);
}

Expected<std::string> kdf_input(bool custom, std::string_view typed) {
  return custom ? validate_custom_secret(typed) : canonical_code(typed);
}

Status<> check_challenge_iterations(std::uint32_t iterations) {
  if (iterations < kMinIterations)
    return unexpected(fmt::format("pairing challenge asks for {} PBKDF2 iterations, below the required {}",
                                  iterations, kMinIterations));
  if (iterations > kMaxIterations)
    return unexpected(fmt::format("pairing challenge asks for {} PBKDF2 iterations, above the limit of {}",
                                  iterations, kMaxIterations));
  return Unit{};
}

Expected<Verifier> derive_verifier(std::string_view input, const Salt& salt,
                                   std::uint32_t iterations) {
  if (iterations == 0) return unexpected(std::string("PBKDF2 needs at least one iteration"));
  // GnuTLS only reads through these pointers; an empty password still needs a valid one.
  static unsigned char empty = 0;
  gnutls_datum_t key{input.empty() ? &empty
                                   : reinterpret_cast<unsigned char*>(const_cast<char*>(input.data())),
                     static_cast<unsigned>(input.size())};
  gnutls_datum_t salt_datum{const_cast<unsigned char*>(salt.data()),
                            static_cast<unsigned>(salt.size())};
  Verifier out{};
  const int rc = gnutls_pbkdf2(GNUTLS_MAC_SHA256, &key, &salt_datum, iterations, out.data(),
                               out.size());
  if (rc < 0) return unexpected(fmt::format("PBKDF2 failed: {}", gnutls_strerror(rc)));
  return out;
}

}  // namespace marnox::util::pairing

namespace marnox::util::client_auth {

Expected<pairing::Salt> parse_salt(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  if (text.size() != 32 || text.find_first_not_of(kHex) != std::string_view::npos)
    return unexpected(std::string("pairing salt must be 32 lowercase hex characters"));
  pairing::Salt salt{};
  for (std::size_t i = 0; i < salt.size(); ++i)
    salt[i] = static_cast<std::uint8_t>(kHex.find(text[2 * i]) << 4 | kHex.find(text[2 * i + 1]));
  return salt;
}

}  // namespace marnox::util::client_auth
