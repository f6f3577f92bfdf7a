#pragma once
// What this install is and whether an offered client artefact fits it: the install
// platform, the AppImage this process runs from, the checks every staging and every
// installation repeats, and how a staged, intact file is found in the artefact folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/release.hpp"
#include "marnox/util/release_signing.hpp"

namespace marnox::app::updates {

// A client artefact as the user interface names it to the update commands (the form a
// node lists its artefacts in): eight keys, snake_case.
struct OfferedArtifact {
  protocol::ClientArtifactKind kind{};
  std::string platform;
  std::string version;
  std::string sha256;
  std::uint64_t size = 0;
  std::string build_date;
  std::string filename;
  std::vector<protocol::ReleaseSignature> signatures;
  bool operator==(const OfferedArtifact&) const = default;

  // None for a daemon; the URL is not carried.
  static std::optional<OfferedArtifact> from_remote(const protocol::RemoteArtifact& a);
  // The URL comes back empty: it is no part of the statement.
  protocol::RemoteArtifact to_remote_artifact() const;
};

inline constexpr std::string_view kBuildDate = "2026-10-13T02:12:31Z";

// "linux-x64" (AppImage), "linux-x64-deb", "linux-x64-rpm" or "linux-x64-tar"; computed
// afresh at each call.
std::string current_client_platform();
// The AppImage file this process was started from: APPIMAGE, when the executable lies
// inside APPDIR (whole components) and APPIMAGE is a regular file.
std::optional<std::filesystem::path> running_appimage();

// Signature, kind, platform and no downgrade, in that order; the first failure's text.
Expected<util::release_signing::VerifiedArtifact> verify_offered_artifact(const OfferedArtifact& a);

// `dir`/`name` for a plain file name; "invalid artifact filename: {name quoted}".
Expected<std::filesystem::path> artifact_path(const std::filesystem::path& dir, std::string_view name);
// The path as text when the file there has the signed size and SHA-256.
std::optional<std::string> verified_path(const std::filesystem::path& p, std::string_view sha256, std::uint64_t size);

MARNOX_RECORD(OfferedArtifact, "ClientArtifactInfo",
              field("kind", &OfferedArtifact::kind),
              field("platform", &OfferedArtifact::platform),
              field("version", &OfferedArtifact::version),
              field("sha256", &OfferedArtifact::sha256),
              field("size", &OfferedArtifact::size),
              field("build_date", &OfferedArtifact::build_date, DefaultWhenMissing),
              field("filename", &OfferedArtifact::filename),
              field("signatures", &OfferedArtifact::signatures));

}  // namespace marnox::app::updates
MARNOX_CODEC_EXTERN(marnox::app::updates::OfferedArtifact)
