// Feeds arbitrary text to the readers of release documents: the manifest an update server
// answers with (read, then every artefact's statement and signatures checked), and the
// pinned key document. The first byte picks the document, and whether the target signs
// each statement that forms with a key of its own, so the checks past the signatures are
// reached too. A manifest that reads, written again, reads the same; a statement signed by
// a pinned key verifies, and stops verifying when a signed field changes; a key document
// that parses, written again, parses to the same keys.
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/base/hex.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/release.hpp"
#include "marnox/util/release_manifest.hpp"
#include "marnox/util/release_signing.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox;
using namespace marnox::util::release_signing;
using marnox::fuzz::require;

namespace {

// A fixed Ed25519 key of this target (RFC 8032, section 7.1, test 2), pinned as current.
class Signer {
 public:
  Signer() {
    std::array<std::uint8_t, 32> secret{};
    require(base::hex::decode("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb", secret) &&
                base::hex::decode("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", public_key_),
            "the target's key does not decode");
    gnutls_datum_t x{public_key_.data(), 32}, k{secret.data(), 32};
    require(gnutls_privkey_init(&key_) >= 0 &&
                gnutls_privkey_import_ecc_raw(key_, GNUTLS_ECC_CURVE_ED25519, &x, nullptr, &k) >= 0,
            "the target's key does not import");
  }
  PinnedKey pinned() const { return {key_id_for(public_key_), public_key_, KeyRole::Current}; }
  protocol::ReleaseSignature sign(std::string_view text) const {
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                        static_cast<unsigned>(text.size())};
    gnutls_datum_t sig{};
    require(gnutls_privkey_sign_data2(key_, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig) >= 0, "signing failed");
    std::string hex = base::hex::encode(std::span<const std::uint8_t>(sig.data, sig.size));
    gnutls_free(sig.data);
    return {pinned().key_id, hex};
  }

 private:
  gnutls_privkey_t key_{};
  std::array<std::uint8_t, 32> public_key_{};
};

const Signer& signer() {
  static const Signer s;
  return s;
}

void check_manifest(std::string_view text, bool sign) {
  std::optional<protocol::RemoteUpdateManifest> read;
  {
    marnox::fuzz::AllocationWatch watch(text.size());
    if (auto r = protocol::from_json<protocol::RemoteUpdateManifest>(text)) read = std::move(*r);
  }
  if (!read) return;
  protocol::RemoteUpdateManifest m = std::move(*read);
  const std::string written = protocol::to_json(m);
  auto again = protocol::from_json<protocol::RemoteUpdateManifest>(written);
  require(again.has_value() && *again == m, "a manifest written again reads differently", written);

  const Expected<std::vector<PinnedKey>> keys = std::vector<PinnedKey>{signer().pinned()};
  std::size_t formed = 0;
  for (auto& a : m.artifacts) {
    auto statement = artifact_statement(a);
    if (!statement) {
      require(!verify_artifact_with(a, keys), "an artefact without a statement verifies");
      continue;
    }
    ++formed;
    auto again = artifact_statement(a);
    require(again.has_value() && *again == *statement, "a statement is not a function of its artefact");
    if (sign) a.signatures.insert(a.signatures.begin(), signer().sign(*statement));
    auto verified = verify_artifact_with(a, keys);
    if (!sign) continue;
    require(verified.has_value(), "an artefact signed by a pinned key does not verify",
            verified ? "" : verified.error());
    require(verified->artifact == a && verified->key_id == signer().pinned().key_id,
            "a verified artefact is not the one that was signed");
    // Every signed field counts: a changed size or digest is another statement.
    auto changed = a;
    changed.size ^= 1;
    auto changed_statement = artifact_statement(changed);
    if (changed_statement) {
      require(*changed_statement != *statement, "two sizes give one statement");
      require(!verify_artifact_with(changed, keys), "a signature verifies for an artefact of another size");
    }
    changed = a;
    changed.sha256 = changed.sha256.empty() ? "0" : changed.sha256.substr(1) + changed.sha256[0];
    if (changed.sha256 != a.sha256 && artifact_statement(changed))
      require(!verify_artifact_with(changed, keys), "a signature verifies for an artefact of another digest");
  }
  auto verified = util::release_manifest::verify_manifest_with(m, keys);
  if (!verified) return;
  require(verified->artifacts.size() == m.artifacts.size() && formed == m.artifacts.size(),
          "a manifest verified without all of its artefacts");
  for (const auto& v : verified->artifacts) {
    require(verified->find(v.artifact.kind, v.artifact.platform) != nullptr, "a verified artefact cannot be found");
    (void)ensure_not_downgrade("fuzz", v.artifact.version, "1.15.6");
  }
}

std::string role_text(KeyRole r) { return r == KeyRole::Current ? "current" : "next"; }

void check_key_document(std::string_view text) {
  std::optional<Expected<std::vector<PinnedKey>>> parsed;
  {
    marnox::fuzz::AllocationWatch watch(text.size());
    parsed.emplace(parse_key_document(text));
  }
  const auto& keys = *parsed;
  if (!keys) return;
  std::string doc = R"({"keys":[)";
  for (std::size_t i = 0; i < keys->size(); ++i) {
    const PinnedKey& k = (*keys)[i];
    require(k.key_id == key_id_for(k.public_key), "a pinned key's id is not its key's", k.key_id);
    doc += (i ? "," : "") + std::string(R"({"key_id":")") + k.key_id + R"(","role":")" + role_text(k.role) +
           R"(","public_key":")" + base::hex::encode(k.public_key) + R"("})";
  }
  doc += "]}";
  auto again = parse_key_document(doc);
  require(again.has_value() && *again == *keys, "a key document written again parses differently", doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 2)
    check_key_document(text);
  else
    check_manifest(text, data[0] & 1);
  return 0;
}
