#pragma once
// Signing installers for tests. A test build pins a key pair of its own
// (MARNOX_RELEASE_KEYS_FILE) and hands the private half to the tests in
// MARNOX_TEST_RELEASE_KEY (a PEM file); the repository holds no private key. Without it,
// or when the key is not the one this build pins, signed cases skip and only the
// rejection paths run.
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "marnox/app/sha256.hpp"
#include "marnox/base/hex.hpp"
#include "marnox/protocol/updates.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/util/release_signing.hpp"

namespace marnox::testsupport {

class TestReleaseSigner {
 public:
  // The key MARNOX_TEST_RELEASE_KEY names when this build pins it; else the key pair the
  // build made for its test-key client (marnox-headless-testkeys), which the tests then run.
  // None when there is neither.
  static std::shared_ptr<TestReleaseSigner> from_env() {
    const char* env = std::getenv("MARNOX_TEST_RELEASE_KEY");
    std::string path = env && *env ? env : std::string();
    bool own_build = false;
    if (path.empty() && !testkeys_headless_path().empty()) {
      path = test_release_key_path().string();
      own_build = true;
    }
    if (path.empty()) return nullptr;
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pem = ss.str();
    if (pem.empty()) return nullptr;
    auto s = std::shared_ptr<TestReleaseSigner>(new TestReleaseSigner);
    gnutls_privkey_init(&s->key_);
    gnutls_datum_t d{reinterpret_cast<unsigned char*>(pem.data()), static_cast<unsigned>(pem.size())};
    if (gnutls_privkey_import_x509_raw(s->key_, &d, GNUTLS_X509_FMT_PEM, nullptr, 0) < 0) return nullptr;
    gnutls_pubkey_t pub;
    gnutls_pubkey_init(&pub);
    gnutls_pubkey_import_privkey(pub, s->key_, 0, 0);
    gnutls_datum_t x{};
    const int r = gnutls_pubkey_export_ecc_raw(pub, nullptr, &x, nullptr);
    gnutls_pubkey_deinit(pub);
    if (r < 0 || x.size != 32) return nullptr;
    s->id_ = util::release_signing::key_id_for(std::span<const std::uint8_t>(x.data, 32));
    gnutls_free(x.data);
    s->own_build_ = own_build;
    if (own_build) return s;  // that client pins this key by construction
    const auto& pinned = util::release_signing::production_keys();
    if (!pinned || std::none_of(pinned->begin(), pinned->end(), [&](const auto& k) { return k.key_id == s->id_; }))
      return nullptr;
    return s;
  }
  // The client the signed cases must run: the test-key build when the key is its own.
  std::filesystem::path executable() const { return own_build_ ? testkeys_headless_path() : std::filesystem::path(); }

  ~TestReleaseSigner() {
    if (key_) gnutls_privkey_deinit(key_);
  }

  // An installer of these bytes, signed.
  protocol::ClientArtifactInfo sign(const std::string& bytes, std::string platform, std::string version = "1.16.0",
                                    std::string filename = "marnox-1.16.0.AppImage",
                                    protocol::ClientArtifactKind kind = protocol::ClientArtifactKind::AppInstaller) {
    protocol::ClientArtifactInfo a;
    a.kind = kind;
    a.platform = std::move(platform);
    a.version = std::move(version);
    a.sha256 = app::sha256_hex(bytes);
    a.size = bytes.size();
    a.build_date = "2026-11-01T00:00:00Z";
    a.filename = std::move(filename);
    auto statement = util::release_signing::artifact_statement(a.to_remote_artifact());
    if (!statement) return a;
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(statement->data()),
                        static_cast<unsigned>(statement->size())};
    gnutls_datum_t sig{};
    gnutls_privkey_sign_data2(key_, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig);
    a.signatures.push_back({id_, base::hex::encode(std::span<const std::uint8_t>(sig.data, sig.size))});
    gnutls_free(sig.data);
    return a;
  }

 private:
  TestReleaseSigner() = default;
  gnutls_privkey_t key_ = nullptr;
  std::string id_;
  bool own_build_ = false;
};

}  // namespace marnox::testsupport
