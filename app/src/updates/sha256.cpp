#include "marnox/app/sha256.hpp"

#include <utility>

#include "marnox/base/hex.hpp"

namespace marnox::app {

Sha256::Sha256() { gnutls_hash_init(&h_, GNUTLS_DIG_SHA256); }
Sha256::~Sha256() {
  if (h_) gnutls_hash_deinit(h_, nullptr);
}
Sha256::Sha256(Sha256&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
Sha256& Sha256::operator=(Sha256&& o) noexcept {
  if (this != &o) {
    if (h_) gnutls_hash_deinit(h_, nullptr);
    h_ = std::exchange(o.h_, nullptr);
  }
  return *this;
}
void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!h_) gnutls_hash_init(&h_, GNUTLS_DIG_SHA256);
  if (!bytes.empty()) gnutls_hash(h_, bytes.data(), bytes.size());
}
std::string Sha256::finish_hex() {
  if (!h_) gnutls_hash_init(&h_, GNUTLS_DIG_SHA256);
  unsigned char d[32];
  gnutls_hash_output(h_, d);  // also resets the state
  return base::hex::encode(d);
}

std::string sha256_hex(std::string_view data) {
  unsigned char d[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, data.data(), data.size(), d);
  return base::hex::encode(d);
}

}  // namespace marnox::app
