#include "marnox/util/pairing.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <fmt/format.h>
#include <optional>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"

namespace marnox::util::pairing {
namespace {

const std::string kCodeLengthError = "a pairing code has 20 characters (XXXXX-XXXXX-XXXXX-XXXXX)";
const std::string kCodeSymbolError = "a pairing code uses only 0-9 and A-Z without U";

}  // namespace

Expected<std::string> canonical_code(std::string_view typed) {
  std::string out;
  out.reserve(kCodeLength);
  while (!typed.empty()) {
    auto d = base::utf8::decode_first(typed);
    if (!d) return unexpected(kCodeSymbolError);
    typed.remove_prefix(d->length);
    char32_t c = d->value;
    if (c == U'-' || base::utf8::is_white_space(c)) continue;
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
  const std::string_view trimmed = base::utf8::trim_white_space(typed);
  // Characters are counted, not bytes. A byte that does not decode (never the case for
  // text that arrived as JSON) counts as one character and is kept as it is.
  std::size_t chars = 0;
  for (std::string_view rest = trimmed; !rest.empty(); ++chars) {
    auto d = base::utf8::decode_first(rest);
    rest.remove_prefix(d ? d->length : 1);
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
  pairing::Salt salt{};
  if (!base::hex::decode(text, salt))
    return unexpected(std::string("pairing salt must be 32 lowercase hex characters"));
  return salt;
}

}  // namespace marnox::util::client_auth
