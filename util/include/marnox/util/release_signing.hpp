#pragma once
// Release statements and their Ed25519 signatures: the canonical text that describes one
// release artefact, the release keys pinned in this build, and the checks every artefact
// passes before a byte of it is written. Pure functions; the pinned key set is parsed once
// per process.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/release.hpp"

namespace marnox::util::release_signing {

// Opens every statement; the release signing tool writes the same line.
inline constexpr std::string_view kStatementLabel = "marnox-release-artifact-statement-v1";
// Statements allow artefacts up to this size.
inline constexpr std::uint64_t kMaxArtifactSize = 536870912;
// The key whose private half is published with RFC 8032's test vectors; a build that pins
// it would accept anything anyone signs.
inline constexpr std::string_view kPublishedTestKeyId = "21fe31dfa154a261";

enum class KeyRole { Current, Next };

struct PinnedKey {
  std::string key_id;
  std::array<std::uint8_t, 32> public_key{};
  KeyRole role = KeyRole::Current;
  bool operator==(const PinnedKey&) const = default;
};

struct VerifiedArtifact {
  protocol::RemoteArtifact artifact;
  std::string key_id;
  bool operator==(const VerifiedArtifact&) const = default;
};

// First 8 bytes of SHA-256 of the raw key, in lower-case hex.
std::string key_id_for(std::span<const std::uint8_t> public_key);

// The statement text of `a`, or the first of its signed fields that breaks the rules.
Expected<std::string> artifact_statement(const protocol::RemoteArtifact& a);

// The id of the first pinned key whose signature over `statement` verifies.
Expected<std::string> verify_statement(std::string_view statement, const std::vector<protocol::ReleaseSignature>& sigs,
                                       const std::vector<PinnedKey>& keys);

// Parses a pinned key document ("release-keys.json"); the error is its full text.
Expected<std::vector<PinnedKey>> parse_key_document(std::string_view text);

// The keys this build pins, parsed on first use (or the text of why they could not be).
const Expected<std::vector<PinnedKey>>& production_keys();

// Statement and signatures of `a` against the pinned keys.
Expected<VerifiedArtifact> verify_artifact(protocol::RemoteArtifact a);
// The same against a given key set (a parse result, so a broken document is one case).
Expected<VerifiedArtifact> verify_artifact_with(protocol::RemoteArtifact a,
                                                const Expected<std::vector<PinnedKey>>& keys);

// Refuses a candidate version strictly below the running one.
Status<> ensure_not_downgrade(std::string_view what, std::string_view candidate, std::string_view running);

}  // namespace marnox::util::release_signing
