#pragma once
// HMAC-SHA-256 proofs that bind a shared secret to the node's key and fresh nonces, without
// sending the secret. The node computes the same tags, so the labels are shared with it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "marnox/protocol/expected.hpp"
#include "marnox/util/identity.hpp"

namespace marnox::util::proofs {

using Nonce = std::array<std::uint8_t, 32>;

// Domain labels; each is followed by one zero byte in the MAC input.
inline constexpr std::string_view kIdentityLabel = "marnox identity proof v1";
inline constexpr std::string_view kPairClientLabel = "marnox pair client v1";
inline constexpr std::string_view kPairServerLabel = "marnox pair server v1";
static_assert(kIdentityLabel.size() == 24);
static_assert(kPairClientLabel.size() == 21);
static_assert(kPairServerLabel.size() == 21);

// 32 bytes from the operating system's generator; "system random number generator failed".
Expected<Nonce> random_nonce();
std::string nonce_hex(const Nonce& nonce);
// Exactly 64 lowercase hex digits; else "nonce must be 64 lowercase hex characters".
Expected<Nonce> parse_nonce_hex(std::string_view text);

// HMAC-SHA-256(key, label || 0x00 || parts...) as 64 lowercase hex digits. A failure of
// the MAC is an error, never a tag.
Expected<std::string> tag(std::span<const std::uint8_t> key, std::string_view label,
                          std::initializer_list<std::span<const std::uint8_t>> parts);

Expected<std::string> identity_proof(std::string_view token, const identity::Key& node_key,
                                     const Nonce& nonce);
Expected<std::string> pair_client_proof(const std::array<std::uint8_t, 32>& verifier,
                                        const identity::Key& node_key, const Nonce& client_nonce,
                                        const Nonce& server_nonce);
Expected<std::string> pair_server_proof(const std::array<std::uint8_t, 32>& verifier,
                                        const identity::Key& node_key, const Nonce& client_nonce,
                                        const Nonce& server_nonce);

// The HMAC-SHA-256 the tags are made with: fills 32 bytes at out, returns 0 or a GnuTLS
// error code. Tests put a failing one in place; nullptr restores the real one. Returns the
// function it replaced.
using MacFunction = int (*)(std::span<const std::uint8_t> key, std::span<const std::uint8_t> input,
                            std::uint8_t* out);
MacFunction replace_mac_function(MacFunction f);

// Compares the proof texts as they are (no hex decoding), in constant time.
bool tags_match(std::string_view received, std::string_view expected);

}  // namespace marnox::util::proofs

namespace marnox::util::crypto {

// Constant-time comparison whose duration depends only on the expected length. An empty
// expected value never matches.
bool validate_token(std::span<const std::uint8_t> received, std::span<const std::uint8_t> expected);

}  // namespace marnox::util::crypto
