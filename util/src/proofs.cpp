#include "marnox/util/proofs.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <atomic>
#include <vector>

namespace marnox::util::proofs {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Expected<std::string> proof(std::span<const std::uint8_t> key, std::string_view label,
                            const identity::Key& node_key, std::span<const std::uint8_t> a,
                            std::span<const std::uint8_t> b = {}) {
  return tag(key, label, {node_key, a, b});
}

int gnutls_mac(std::span<const std::uint8_t> key, std::span<const std::uint8_t> input, std::uint8_t* out) {
  return gnutls_hmac_fast(GNUTLS_MAC_SHA256, key.data(), key.size(), input.data(), input.size(), out);
}

std::atomic<MacFunction> g_mac{&gnutls_mac};

}  // namespace

Expected<Nonce> random_nonce() {
  Nonce n{};
  if (gnutls_rnd(GNUTLS_RND_KEY, n.data(), n.size()) != 0)
    return unexpected(std::string("system random number generator failed"));
  return n;
}

std::string nonce_hex(const Nonce& nonce) { return identity::identity_hex(nonce); }

Expected<Nonce> parse_nonce_hex(std::string_view text) {
  auto bytes = identity::parse_hex32(text);
  if (!bytes) return unexpected(std::string("nonce must be 64 lowercase hex characters"));
  return *bytes;
}

Expected<std::string> tag(std::span<const std::uint8_t> key, std::string_view label,
                          std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::vector<std::uint8_t> input(label.begin(), label.end());
  input.push_back(0);
  for (auto part : parts) input.insert(input.end(), part.begin(), part.end());
  identity::Key out{};
  const int rc = g_mac.load()(key, input, out.data());
  std::fill(input.begin(), input.end(), 0);
  // A failed MAC leaves no tag at all: a buffer of zeros would compare equal to a peer's
  // tag of zeros.
  if (rc != 0) return unexpected(std::string("HMAC-SHA-256 failed: ") + gnutls_strerror(rc));
  return identity::identity_hex(out);
}

MacFunction replace_mac_function(MacFunction f) { return g_mac.exchange(f ? f : &gnutls_mac); }

Expected<std::string> identity_proof(std::string_view token, const identity::Key& node_key,
                                     const Nonce& nonce) {
  return proof(bytes_of(token), kIdentityLabel, node_key, nonce);
}

Expected<std::string> pair_client_proof(const std::array<std::uint8_t, 32>& verifier,
                                        const identity::Key& node_key, const Nonce& client_nonce,
                                        const Nonce& server_nonce) {
  return proof(verifier, kPairClientLabel, node_key, client_nonce, server_nonce);
}

Expected<std::string> pair_server_proof(const std::array<std::uint8_t, 32>& verifier,
                                        const identity::Key& node_key, const Nonce& client_nonce,
                                        const Nonce& server_nonce) {
  return proof(verifier, kPairServerLabel, node_key, client_nonce, server_nonce);
}

bool tags_match(std::string_view received, std::string_view expected) {
  return crypto::validate_token(bytes_of(received), bytes_of(expected));
}

}  // namespace marnox::util::proofs

namespace marnox::util::crypto {

bool validate_token(std::span<const std::uint8_t> received,
                    std::span<const std::uint8_t> expected) {
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    diff = diff | static_cast<std::uint8_t>(i < received.size() ? received[i] ^ expected[i] : 0xFF);
  return !expected.empty() && received.size() == expected.size() && diff == 0;
}

}  // namespace marnox::util::crypto
