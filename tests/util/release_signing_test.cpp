// Release statements, pinned key documents, signatures and manifests. Keys are made per
// test run with GnuTLS; only the RFC 8032 vector is a fixed key, and it checks that our
// verification agrees with the standard.
#include <gtest/gtest.h>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <fmt/format.h>

#include "marnox/base/hex.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/util/release_manifest.hpp"
#include "marnox/util/release_signing.hpp"

using namespace marnox;
using namespace marnox::util::release_signing;
using marnox::util::release_manifest::verify_manifest_with;
using protocol::ReleaseSignature;
using protocol::RemoteArtifact;
using protocol::RemoteArtifactKind;

namespace {

// An Ed25519 key pair of this test run.
class Signer {
 public:
  Signer() {
    gnutls_privkey_init(&key_);
    EXPECT_GE(gnutls_privkey_generate2(key_, GNUTLS_PK_EDDSA_ED25519, 256, 0, nullptr, 0), 0);
    gnutls_pubkey_t pub;
    gnutls_pubkey_init(&pub);
    gnutls_pubkey_import_privkey(pub, key_, 0, 0);
    gnutls_datum_t x{};
    EXPECT_GE(gnutls_pubkey_export_ecc_raw(pub, nullptr, &x, nullptr), 0);
    std::copy(x.data, x.data + 32, public_key_.begin());
    gnutls_free(x.data);
    gnutls_pubkey_deinit(pub);
  }
  ~Signer() { gnutls_privkey_deinit(key_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  std::string id() const { return key_id_for(public_key_); }
  std::string public_hex() const { return base::hex::encode(public_key_); }
  PinnedKey pinned(KeyRole role = KeyRole::Current) const { return {id(), public_key_, role}; }
  ReleaseSignature sign(std::string_view text) const {
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                        static_cast<unsigned>(text.size())};
    gnutls_datum_t sig{};
    EXPECT_GE(gnutls_privkey_sign_data2(key_, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig), 0);
    std::string hex = base::hex::encode(std::span<const std::uint8_t>(sig.data, sig.size));
    gnutls_free(sig.data);
    return {id(), hex};
  }

 private:
  gnutls_privkey_t key_{};
  std::array<std::uint8_t, 32> public_key_{};
};

RemoteArtifact artifact(RemoteArtifactKind kind = RemoteArtifactKind::AppInstaller, std::string platform = "linux-x64",
                        std::string version = "1.15.6") {
  RemoteArtifact a;
  a.kind = kind;
  a.platform = std::move(platform);
  a.version = std::move(version);
  a.filename = "Marnox_1.15.6_amd64.AppImage";
  a.sha256 = std::string(64, 'a');
  a.size = 1024;
  a.url = "https://updates.example/Marnox_1.15.6_amd64.AppImage";
  a.build_date = "2026-12-01T10:00:00Z";
  return a;
}

RemoteArtifact signed_by(RemoteArtifact a, const Signer& s) {
  a.signatures.push_back(s.sign(*artifact_statement(a)));
  return a;
}

std::string key_doc(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = R"({"keys":[)";
  for (std::size_t i = 0; i < entries.size(); ++i)
    out += fmt::format(R"({}{{{}}})", i ? "," : "", entries[i].second.empty() ? entries[i].first : entries[i].second);
  return out + "]}";
}
std::string entry(const Signer& s, std::string_view role) {
  return fmt::format(R"("key_id":"{}","role":"{}","public_key":"{}")", s.id(), role, s.public_hex());
}

}  // namespace

TEST(ReleaseStatement, ExactTextOfAValidArtifact) {
  auto a = artifact();
  a.build_date = "";
  auto s = artifact_statement(a);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s,
            "marnox-release-artifact-statement-v1\nkind=app_installer\nplatform=linux-x64\nversion=1.15.6\n"
            "filename=Marnox_1.15.6_amd64.AppImage\nsha256=" +
                std::string(64, 'a') + "\nsize=1024\nbuild_date=\n");
}

TEST(ReleaseStatement, FieldRulesInOrder) {
  struct Case {
    const char* name;
    void (*change)(RemoteArtifact&);
    const char* error;  // null: the statement is made
  } cases[] = {
      {"platform with a leading hyphen", [](RemoteArtifact& a) { a.platform = "-linux"; },
       R"(app_installer: invalid platform "-linux")"},
      {"platform with an upper-case letter", [](RemoteArtifact& a) { a.platform = "Linux-x64"; },
       R"(app_installer: invalid platform "Linux-x64")"},
      {"platform of 33 characters", [](RemoteArtifact& a) { a.platform = std::string(33, 'a'); },
       "app_installer: invalid platform \"" "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" "\""},
      {"platform of 32 characters", [](RemoteArtifact& a) { a.platform = std::string(32, 'a'); }, nullptr},
      {"platform fails before version", [](RemoteArtifact& a) { a.platform = ""; a.version = "x"; },
       R"(app_installer: invalid platform "")"},
      {"version with a leading zero", [](RemoteArtifact& a) { a.version = "1.05.6"; },
       R"(app_installer/linux-x64: invalid version "1.05.6" (expected X.Y.Z without leading zeros))"},
      {"filename of 255 bytes", [](RemoteArtifact& a) { a.filename = std::string(255, 'f'); }, nullptr},
      {"filename of 256 bytes", [](RemoteArtifact& a) { a.filename = std::string(256, 'f'); }, ""},
      {"filename starting with a dot", [](RemoteArtifact& a) { a.filename = ".hidden"; },
       R"(app_installer/linux-x64: invalid filename ".hidden")"},
      {"filename with a slash", [](RemoteArtifact& a) { a.filename = "a/b"; },
       R"(app_installer/linux-x64: invalid filename "a/b")"},
      {"upper-case sha256", [](RemoteArtifact& a) { a.sha256 = std::string(63, 'a') + "A"; },
       ""},
      {"short sha256", [](RemoteArtifact& a) { a.sha256 = "abc"; },
       R"(app_installer/linux-x64: sha256 must be 64 lowercase hex characters, got "abc")"},
      {"size 0", [](RemoteArtifact& a) { a.size = 0; },
       "app_installer/linux-x64: size must be from 1 to 536870912, got 0"},
      {"size at the cap", [](RemoteArtifact& a) { a.size = 536870912; }, nullptr},
      {"size over the cap", [](RemoteArtifact& a) { a.size = 536870913; },
       "app_installer/linux-x64: size must be from 1 to 536870912, got 536870913"},
      {"date of the right shape, digits out of range", [](RemoteArtifact& a) { a.build_date = "2026-13-01T99:00:00Z"; },
       nullptr},
      {"date with a space for the T", [](RemoteArtifact& a) { a.build_date = "2026-12-01 10:00:00Z"; },
       R"(app_installer/linux-x64: build_date must be empty or YYYY-MM-DDTHH:MM:SSZ, got "2026-12-01 10:00:00Z")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = artifact();
    c.change(a);
    auto s = artifact_statement(a);
    if (!c.error) {
      EXPECT_TRUE(s) << s.error();
    } else if (!*c.error) {
      EXPECT_FALSE(s);  // a long value: only that it fails matters here
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error(), c.error);
    }
  }
}

TEST(ReleaseSignatures, TheStandardVectorVerifies) {
  // RFC 8032, section 7.1, test 1: the empty message. This is also the key a build must
  // never pin.
  std::array<std::uint8_t, 32> pub{};
  ASSERT_TRUE(base::hex::decode("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", pub));
  EXPECT_EQ(key_id_for(pub), kPublishedTestKeyId);
  const std::string sig =
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2465"
      "5141438e7a100b";
  std::vector<PinnedKey> keys{{std::string(kPublishedTestKeyId), pub, KeyRole::Current}};
  auto r = verify_statement("", {{std::string(kPublishedTestKeyId), sig}}, keys);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, kPublishedTestKeyId);
  EXPECT_FALSE(verify_statement("x", {{std::string(kPublishedTestKeyId), sig}}, keys));
}

TEST(ReleaseSignatures, WhichSignatureCounts) {
  Signer current, next, stranger;
  const std::string text = "statement\n";
  const std::vector<PinnedKey> keys{current.pinned(), next.pinned(KeyRole::Next)};
  auto corrupt = [](ReleaseSignature s) {
    s.sig[0] = s.sig[0] == '0' ? '1' : '0';
    return s;
  };
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  // A valid signature with its first letter digit in upper case: the same bytes in another
  // spelling.
  auto one_upper = [](std::string s) {
    const auto at = s.find_first_of("abcdef");
    s[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[at])));
    return s;
  };
  const std::string trusted = current.id() + ", " + next.id();
  struct Case {
    const char* name;
    std::vector<ReleaseSignature> sigs;
    std::string want;  // the key id, or the error text
    bool ok;
  } cases[] = {
      {"none", {}, "no signatures: this is not a signed Marnox release document", false},
      {"the current key", {current.sign(text)}, current.id(), true},
      {"only the next key", {next.sign(text)}, next.id(), true},
      {"corrupt first, valid second with the same id", {corrupt(current.sign(text)), current.sign(text)}, current.id(),
       true},
      {"a stranger and a corrupt one",
       {stranger.sign(text), corrupt(next.sign(text))},
       "no valid signature from a trusted key (signatures from: " + stranger.id() + ", " + next.id() +
           "; trusted: " + trusted + ")",
       false},
      {"upper-case key id is malformed and matches nothing",
       {{upper(current.id()), current.sign(text).sig}},
       "no valid signature from a trusted key (signatures from: <malformed>; trusted: " + trusted + ")",
       false},
      {"a sig with one upper-case digit is skipped", {{current.id(), one_upper(current.sign(text).sig)}}, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify_statement(text, c.sigs, keys);
    ASSERT_EQ(static_cast<bool>(r), c.ok) << (r ? *r : r.error());
    if (c.want.empty()) continue;
    EXPECT_EQ(c.ok ? *r : r.error(), c.want);
  }
}

TEST(PinnedKeys, DocumentRules) {
  Signer a, b, c;
  const std::string ea = entry(a, "current"), eb = entry(b, "next");
  struct Case {
    const char* name;
    std::string doc;
    std::string error;  // empty: parses
  } cases[] = {
      {"current and next", key_doc({{ea, ""}, {eb, ""}}), ""},
      {"current only", key_doc({{ea, ""}}), ""},
      {"not JSON", "{", "not valid JSON: "},
      {"an extra top-level member", R"({"keys":[],"x":1})", R"(must be exactly {"keys": [...]})"},
      {"keys not an array", R"({"keys":{}})", R"(must be exactly {"keys": [...]})"},
      {"an entry that is no object", R"({"keys":[1]})", "keys[0] must be an object"},
      {"second entry with an extra member", key_doc({{ea, ""}, {eb + R"(,"comment":"x")", ""}}),
       R"(keys[1] has an unexpected field "comment")"},
      {"members checked in key_id, public_key, role order", R"({"keys":[{"role":1,"public_key":2}]})",
       "keys[0].key_id must be a string"},
      {"role of another name", key_doc({{entry(a, "old"), ""}}),
       R"(keys[0].role must be "current" or "next", got "old")"},
      {"key id in upper case",
       key_doc({{fmt::format(R"("key_id":"{}","role":"current","public_key":"{}")", "ABCDEF0123456789", a.public_hex()),
                 ""}}),
       R"(keys[0].key_id must be 16 lowercase hex characters, got "ABCDEF0123456789")"},
      {"short public key",
       key_doc({{fmt::format(R"("key_id":"{}","role":"current","public_key":"abcd")", a.id()), ""}}),
       "keys[0].public_key must be 64 lowercase hex characters"},
      {"id of another key",
       key_doc({{fmt::format(R"("key_id":"{}","role":"current","public_key":"{}")", b.id(), a.public_hex()), ""}}),
       "keys[0]: key_id " + b.id() + " does not match its public key (that key's id is " + a.id() + ")"},
      {"the published test key",
       key_doc({{R"("key_id":"21fe31dfa154a261","role":"current","public_key":"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")",
                 ""}}),
       "keys[0] pins the published test key; production keys must never include it"},
      {"a key pinned twice", key_doc({{ea, ""}, {entry(a, "next"), ""}}),
       "keys[1]: key " + a.id() + " is pinned twice"},
      {"no current key", key_doc({{eb, ""}}), "must pin exactly one current key, found 0"},
      {"empty list", R"({"keys":[]})", "must pin exactly one current key, found 0"},
      {"two next keys", key_doc({{ea, ""}, {eb, ""}, {entry(c, "next"), ""}}), "may pin at most one next key, found 2"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = parse_key_document(k.doc);
    if (k.error.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().substr(0, k.error.size()), k.error);
      if (k.error.back() != ' ') {
        EXPECT_EQ(r.error(), k.error);
      }
    }
  }
}

TEST(PinnedKeys, TheShippedDocumentParsesAndRefusesWhatNoReleaseKeySigned) {
  const auto& keys = production_keys();
  ASSERT_TRUE(keys) << keys.error();
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ((*keys)[0].role, KeyRole::Current);
  EXPECT_EQ((*keys)[1].role, KeyRole::Next);
  Signer stranger;
  auto r = verify_artifact(signed_by(artifact(), stranger));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "app_installer/linux-x64 v1.15.6: no valid signature from a trusted key (signatures from: " +
                           stranger.id() + "; trusted: " + (*keys)[0].key_id + ", " + (*keys)[1].key_id + ")");
}

TEST(VerifyArtifact, OrderOfItsFailures) {
  Signer s;
  const Expected<std::vector<PinnedKey>> good = std::vector<PinnedKey>{s.pinned()};
  const Expected<std::vector<PinnedKey>> broken = unexpected(std::string("must pin exactly one current key, found 0"));
  auto bad_fields = artifact();
  bad_fields.size = 0;
  struct Case {
    const char* name;
    RemoteArtifact a;
    const Expected<std::vector<PinnedKey>>* keys;
    std::string error;
  } cases[] = {
      {"broken keys come first, even without signatures", artifact(), &broken,
       "the pinned release keys (release-keys.json) are invalid: must pin exactly one current key, found 0"},
      {"then the fields", bad_fields, &good, "app_installer/linux-x64: size must be from 1 to 536870912, got 0"},
      {"then the signatures, under the artefact's context", artifact(), &good,
       "app_installer/linux-x64 v1.15.6: no signatures: this is not a signed Marnox release document"},
      {"signed", signed_by(artifact(), s), &good, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify_artifact_with(c.a, *c.keys);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->key_id, s.id());
      EXPECT_EQ(r->artifact, c.a);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Downgrade, OnlyAnOlderCandidateIsRefused) {
  struct Case {
    const char* candidate;
    const char* running;
    const char* error;
  } cases[] = {
      {"1.15.6", "1.15.6", nullptr},
      {"1.16.0", "1.15.6", nullptr},
      {"1.10.0", "1.9.0", nullptr},
      {"1.9.0", "1.10.0", "refusing to install app v1.9.0: older than the running v1.10.0"},
      {"1.09.0", "1.10.0", R"(app version: invalid release version "1.09.0" (expected X.Y.Z without leading zeros))"},
      {"1.9.0", "dev", R"(running version: invalid release version "dev" (expected X.Y.Z without leading zeros))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate + std::string(" over ") + c.running);
    auto r = ensure_not_downgrade("app", c.candidate, c.running);
    if (!c.error) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(ReleaseManifest, ReadingChecksTypesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  } cases[] = {
      {"extra keys ignored, build date defaults",
       R"({"version":"not a version","artifacts":[{"kind":"cli","platform":"P","filename":"f","sha256":"s","size":1,"url":"u","version":"v","signatures":[{"key_id":"k","sig":"s","x":1}],"extra":true}]})",
       ""},
      {"an unknown kind", R"({"version":"1","artifacts":[{"kind":"tool"}]})", "unknown variant"},
      {"a signature without sig", R"({"version":"1","artifacts":[{"kind":"cli","platform":"p","filename":"f","sha256":"s","size":1,"url":"u","version":"v","signatures":[{"key_id":"k"}]}]})",
       "missing field"},
      {"size as text", R"({"version":"1","artifacts":[{"kind":"cli","platform":"p","filename":"f","sha256":"s","size":"1","url":"u","version":"v","signatures":[]}]})",
       "u64"},
      {"a repeated key", R"({"version":"1","version":"2","artifacts":[]})", "duplicate field"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = protocol::from_json<protocol::RemoteUpdateManifest>(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().what();
      EXPECT_EQ(r->artifacts.at(0).build_date, "");
      EXPECT_EQ(r->artifacts.at(0).signatures.at(0).sig, "s");
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().what().find(c.error), std::string::npos) << r.error().what();
    }
  }
  auto unknown = protocol::from_json<protocol::RemoteUpdateManifest>(R"({"version":"1","artifacts":[{"kind":"tool"}]})");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().what().find("`daemon`, `cli`, `app_installer`, `android_apk`"), std::string::npos)
      << unknown.error().what();
}

TEST(ReleaseManifest, AllOrNothing) {
  Signer s, stranger;
  const Expected<std::vector<PinnedKey>> keys = std::vector<PinnedKey>{s.pinned()};
  using K = RemoteArtifactKind;
  auto signed_art = [&](K k, std::string platform, std::string version, std::string date = "2026-12-01T10:00:00Z") {
    auto a = artifact(k, std::move(platform), std::move(version));
    a.build_date = std::move(date);
    return signed_by(a, s);
  };
  protocol::RemoteUpdateManifest m;
  m.version = "9.9.9";  // unsigned: never used
  m.artifacts = {signed_art(K::AppInstaller, "linux-x64", "1.9.0", ""),
                 signed_art(K::AppInstaller, "linux-x64-deb", "1.10.0", "2026-11-30T00:00:00Z"),
                 signed_art(K::Daemon, "linux-x64", "1.9.5", "2026-12-02T00:00:00Z")};
  auto v = verify_manifest_with(m, keys);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->version, "1.10.0");
  EXPECT_EQ(v->build_date, "2026-12-02T00:00:00Z");
  ASSERT_EQ(v->artifacts.size(), 3u);
  ASSERT_NE(v->find(K::Daemon, "linux-x64"), nullptr);
  EXPECT_EQ(v->find(K::Daemon, "linux-x64")->artifact.version, "1.9.5");
  EXPECT_EQ(v->find(K::Daemon, "Linux-x64"), nullptr);
  EXPECT_EQ(v->find(K::Cli, "linux-x64"), nullptr);

  struct Case {
    const char* name;
    std::vector<RemoteArtifact> artifacts;
    std::string error;
  } cases[] = {
      {"empty", {}, "the manifest lists no artifacts"},
      {"a second signed installer for one platform",
       {signed_art(K::AppInstaller, "linux-x64", "1.9.0"), signed_art(K::AppInstaller, "linux-x64", "1.9.1")},
       "duplicate artifact for app_installer/linux-x64"},
      {"the third one badly signed",
       {signed_art(K::Cli, "linux-x64", "1.0.0"), signed_art(K::Daemon, "linux-x64", "1.0.0"),
        signed_by(artifact(K::AppInstaller, "linux-x64", "1.0.0"), stranger)},
       "app_installer/linux-x64 v1.0.0: no valid signature from a trusted key (signatures from: " + stranger.id() +
           "; trusted: " + s.id() + ")"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.artifacts = c.artifacts;
    auto r = verify_manifest_with(m, keys);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  m.artifacts = {signed_art(K::Cli, "linux-x64", "1.0.0", "")};
  auto undated = verify_manifest_with(m, keys);
  ASSERT_TRUE(undated) << undated.error();
  EXPECT_EQ(undated->build_date, "");
}
