#pragma once
// SHA-256 digests as this client writes them: 64 lowercase hexadecimal digits.
#include <gnutls/crypto.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marnox::app {

// A running SHA-256 digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& o) noexcept;
  Sha256& operator=(Sha256&& o) noexcept;
  void update(std::span<const std::uint8_t> bytes);
  // 64 lowercase hex digits of everything fed so far; the state starts afresh.
  std::string finish_hex();

 private:
  gnutls_hash_hd_t h_ = nullptr;
};

// Lower-case hex of SHA-256 over `data`.
std::string sha256_hex(std::string_view data);

}  // namespace marnox::app
