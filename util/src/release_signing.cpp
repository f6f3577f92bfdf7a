#include "marnox/util/release_signing.hpp"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <algorithm>
#include <mutex>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "marnox/base/hex.hpp"
#include "marnox/util/version.hpp"

namespace marnox::util::release_signing {

namespace {

namespace json = boost::json;
using version::describe;

bool lower_hex(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return base::hex::digit_value(c) >= 0; });
}
bool ascii_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool ascii_alnum(char c) { return ascii_lower_or_digit(c) || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool valid_platform(std::string_view p) {
  if (p.empty() || p.size() > 32 || !ascii_lower_or_digit(p[0])) return false;
  return std::all_of(p.begin(), p.end(), [](char c) { return ascii_lower_or_digit(c) || c == '-'; });
}

bool valid_filename(std::string_view f) {
  if (f.empty() || f.size() > 255 || !ascii_alnum(f[0])) return false;
  return std::all_of(f.begin(), f.end(), [](char c) { return ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

// "YYYY-MM-DDTHH:MM:SSZ" by shape only: the digits are not checked for range.
bool valid_build_date(std::string_view d) {
  if (d.empty()) return true;
  if (d.size() != 20) return false;
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !digit(d[i]) : d[i] != shape[i]) return false;
  }
  return true;
}

bool ed25519_verifies(const std::array<std::uint8_t, 32>& key, std::string_view message,
                      const std::array<std::uint8_t, 64>& sig) {
  gnutls_pubkey_t pub = nullptr;
  if (gnutls_pubkey_init(&pub) < 0) return false;
  gnutls_datum_t x{const_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
  bool ok = gnutls_pubkey_import_ecc_raw(pub, GNUTLS_ECC_CURVE_ED25519, &x, nullptr) >= 0;
  if (ok) {
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(message.data())),
                        static_cast<unsigned>(message.size())};
    gnutls_datum_t s{const_cast<unsigned char*>(sig.data()), static_cast<unsigned>(sig.size())};
    ok = gnutls_pubkey_verify_data2(pub, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &s) >= 0;
  }
  gnutls_pubkey_deinit(pub);
  return ok;
}

std::string join_ids(const std::vector<std::string>& ids) { return fmt::format("{}", fmt::join(ids, ", ")); }

}  // namespace

namespace detail {
// The release key document this program pins: util/release-keys.json, or the file its build
// named instead (MARNOX_RELEASE_KEYS_FILE). Held in the program; no file is read for it.
std::string_view pinned_key_document();
}  // namespace detail

std::string key_id_for(std::span<const std::uint8_t> public_key) {
  std::array<std::uint8_t, 32> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, public_key.data(), public_key.size(), digest.data());
  return base::hex::encode(std::span(digest).first(8));
}

Expected<std::string> artifact_statement(const protocol::RemoteArtifact& a) {
  const std::string_view kind = protocol::kind_text(a.kind);
  if (!valid_platform(a.platform)) return unexpected(fmt::format("{}: invalid platform {}", kind, describe(a.platform)));
  const std::string what = fmt::format("{}/{}", kind, a.platform);
  if (!version::parse_release_version(a.version))
    return unexpected(fmt::format("{}: invalid version {} (expected X.Y.Z without leading zeros)", what,
                                  describe(a.version)));
  if (!valid_filename(a.filename)) return unexpected(fmt::format("{}: invalid filename {}", what, describe(a.filename)));
  if (!lower_hex(a.sha256, 64))
    return unexpected(
        fmt::format("{}: sha256 must be 64 lowercase hex characters, got {}", what, describe(a.sha256)));
  if (a.size < 1 || a.size > kMaxArtifactSize)
    return unexpected(fmt::format("{}: size must be from 1 to {}, got {}", what, kMaxArtifactSize, a.size));
  if (!valid_build_date(a.build_date))
    return unexpected(fmt::format("{}: build_date must be empty or YYYY-MM-DDTHH:MM:SSZ, got {}", what,
                                  describe(a.build_date)));
  return fmt::format("{}\nkind={}\nplatform={}\nversion={}\nfilename={}\nsha256={}\nsize={}\nbuild_date={}\n",
                     kStatementLabel, kind, a.platform, a.version, a.filename, a.sha256, a.size, a.build_date);
}

Expected<std::string> verify_statement(std::string_view statement, const std::vector<protocol::ReleaseSignature>& sigs,
                                       const std::vector<PinnedKey>& keys) {
  if (sigs.empty()) return unexpected(std::string("no signatures: this is not a signed Marnox release document"));
  std::vector<std::string> noted;
  noted.reserve(sigs.size());
  for (const auto& s : sigs) {
    noted.push_back(lower_hex(s.key_id, 16) ? s.key_id : std::string("<malformed>"));
    auto key = std::find_if(keys.begin(), keys.end(), [&](const PinnedKey& k) { return k.key_id == s.key_id; });
    if (key == keys.end()) continue;
    std::array<std::uint8_t, 64> raw{};
    if (!lower_hex(s.sig, 128) || !base::hex::decode(s.sig, raw)) continue;
    if (ed25519_verifies(key->public_key, statement, raw)) return key->key_id;
  }
  std::vector<std::string> pinned;
  for (const auto& k : keys) pinned.push_back(k.key_id);
  return unexpected(fmt::format("no valid signature from a trusted key (signatures from: {}; trusted: {})",
                                join_ids(noted), join_ids(pinned)));
}

Expected<std::vector<PinnedKey>> parse_key_document(std::string_view text) {
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  if (ec) return unexpected(fmt::format("not valid JSON: {}", ec.message()));
  const auto* top = doc.if_object();
  if (!top || top->size() != 1 || !top->contains("keys") || !top->at("keys").is_array())
    return unexpected(std::string(R"(must be exactly {"keys": [...]})"));
  std::vector<PinnedKey> keys;
  std::size_t current = 0, next = 0;
  const auto& entries = top->at("keys").get_array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto* e = entries[i].if_object();
    if (!e) return unexpected(fmt::format("keys[{}] must be an object", i));
    std::vector<std::string_view> names;
    for (const auto& m : *e) names.push_back(m.key());
    std::sort(names.begin(), names.end());
    for (auto n : names)
      if (n != "key_id" && n != "role" && n != "public_key")
        return unexpected(fmt::format("keys[{}] has an unexpected field {}", i, describe(n)));
    std::string_view member_text[3];
    const char* members[] = {"key_id", "public_key", "role"};
    for (int m = 0; m < 3; ++m) {
      const auto* v = e->if_contains(members[m]);
      if (!v || !v->is_string()) return unexpected(fmt::format("keys[{}].{} must be a string", i, members[m]));
      member_text[m] = v->get_string();
    }
    const auto [key_id, public_hex, role] = member_text;
    if (role != "current" && role != "next")
      return unexpected(fmt::format("keys[{}].role must be \"current\" or \"next\", got {}", i, describe(role)));
    if (!lower_hex(key_id, 16))
      return unexpected(fmt::format("keys[{}].key_id must be 16 lowercase hex characters, got {}", i, describe(key_id)));
    PinnedKey k;
    if (!lower_hex(public_hex, 64) || !base::hex::decode(public_hex, k.public_key))
      return unexpected(fmt::format("keys[{}].public_key must be 64 lowercase hex characters", i));
    const std::string computed = key_id_for(k.public_key);
    if (computed != key_id)
      return unexpected(
          fmt::format("keys[{}]: key_id {} does not match its public key (that key's id is {})", i, key_id, computed));
    if (key_id == kPublishedTestKeyId)
      return unexpected(fmt::format("keys[{}] pins the published test key; production keys must never include it", i));
    if (std::any_of(keys.begin(), keys.end(), [id = key_id](const PinnedKey& p) { return p.key_id == id; }))
      return unexpected(fmt::format("keys[{}]: key {} is pinned twice", i, key_id));
    k.key_id = std::string(key_id);
    k.role = role == "current" ? KeyRole::Current : KeyRole::Next;
    (k.role == KeyRole::Current ? current : next)++;
    keys.push_back(std::move(k));
  }
  if (current != 1) return unexpected(fmt::format("must pin exactly one current key, found {}", current));
  if (next > 1) return unexpected(fmt::format("may pin at most one next key, found {}", next));
  return keys;
}

const Expected<std::vector<PinnedKey>>& production_keys() {
  // A function-local static: the first caller parses, a concurrent one waits for it.
  static const Expected<std::vector<PinnedKey>> keys = parse_key_document(detail::pinned_key_document());
  return keys;
}

Expected<VerifiedArtifact> verify_artifact_with(protocol::RemoteArtifact a,
                                                const Expected<std::vector<PinnedKey>>& keys) {
  if (!keys) return unexpected(fmt::format("the pinned release keys (release-keys.json) are invalid: {}", keys.error()));
  auto statement = artifact_statement(a);
  if (!statement) return unexpected(statement.error());
  auto id = verify_statement(*statement, a.signatures, *keys);
  if (!id)
    return unexpected(fmt::format("{}/{} v{}: {}", protocol::kind_text(a.kind), a.platform, a.version, id.error()));
  return VerifiedArtifact{std::move(a), std::move(*id)};
}

Expected<VerifiedArtifact> verify_artifact(protocol::RemoteArtifact a) {
  return verify_artifact_with(std::move(a), production_keys());
}

Status<> ensure_not_downgrade(std::string_view what, std::string_view candidate, std::string_view running) {
  auto c = version::parse_release_version(candidate);
  if (!c) return unexpected(fmt::format("{} version: {}", what, c.error()));
  auto r = version::parse_release_version(running);
  if (!r) return unexpected(fmt::format("running version: {}", r.error()));
  if (*c < *r)
    return unexpected(
        fmt::format("refusing to install {} v{}: older than the running v{}", what, candidate, running));
  return Unit{};
}

}  // namespace marnox::util::release_signing
