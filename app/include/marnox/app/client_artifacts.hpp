#pragma once
// The client's installers as nodes offer them: what this client is and how it was
// installed, the checks an offered artefact passes before a byte of it is written, where its
// file lives, and the two ways of bringing it onto the disk from the connected node (the
// node link's chunk stream and plain HTTP from a node on this machine).
//
// Every file lands in the artefact directory as "{filename}.partial" and gets its final name
// only once its length and SHA-256 equal the signed values. One download at a time per
// final file (downloads::lock_file_name), whatever route fetches it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "marnox/app/artifact_chunk_outcome.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/file_name_lock.hpp"
#include "marnox/app/sha256.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/updates.hpp"
#include "marnox/util/release_signing.hpp"

namespace marnox::app {
class AppState;
}
namespace marnox::web {
class Framework;
}

namespace marnox::app::client_artifacts {

inline constexpr std::string_view kBuildDate = "2026-10-13T02:12:31Z";
inline constexpr std::string_view kArtifactKind = "app_installer";

// The AppImage this process was started from: APPIMAGE when the executable lies inside
// APPDIR (whole components) and APPIMAGE names a regular file.
std::optional<std::filesystem::path> running_appimage();
// "linux-x64" (AppImage), "linux-x64-deb", "linux-x64-rpm" or "linux-x64-tar"; worked out
// at every call.
std::string current_client_platform();

// The offer checked in order: signature and signed fields, kind, platform, no downgrade.
Expected<util::release_signing::VerifiedArtifact> verify_offered_artifact(const protocol::ClientArtifactInfo& a);
// `dir` joined with `name`, or "invalid artifact filename: {name}" for anything but a bare
// file name.
Expected<std::filesystem::path> artifact_path(const std::filesystem::path& dir, std::string_view name);
// The path as text when the file there has the signed size and digest; none otherwise
// (never reads a file of the wrong size).
std::optional<std::string> verified_path(const std::filesystem::path& path, std::string_view sha256,
                                         std::uint64_t size);
// Feeds the whole file into `state`; the bytes read or the I/O error.
Expected<std::uint64_t, std::error_code> hash_file_into(const std::filesystem::path& path, Sha256& state);
// The folder client artefacts live in (the user's download directory); not created here.
Expected<std::filesystem::path> resolve_artifact_dir();

// Where the file of an offer that passed its checks goes.
struct ArtifactPlace {
  util::release_signing::VerifiedArtifact verified;
  std::filesystem::path dir;
  std::filesystem::path final_path;
};
// The first steps of every download or look-up of an offer: verify_offered_artifact,
// resolve_artifact_dir, artifact_path, in that order; the first failure's text.
Expected<ArtifactPlace> place_offered_artifact(const protocol::ClientArtifactInfo& a);

// ---- over the node link ------------------------------------------------------------------

// The one download over the node link that incoming chunks may feed.
struct PendingArtifactDownload {
  util::release_signing::VerifiedArtifact verified;
  std::uint64_t received = 0;
  Sha256 hasher;
  // Keeps other downloads of the same file waiting until this one ends.
  downloads::FileNameGuard file_name;
};

// The slot of one AppState: empty at start, at most one download, untouched by a
// disconnect. Lives as long as the AppState does.
using PendingSlot = MutexCell<std::shared_ptr<PendingArtifactDownload>>;
PendingSlot& pending_artifact_download(const AppState& state);

// Applies one chunk to the pending download in `slot` (emptied when it ends, by success or
// failure). The caller holds the slot's lock.
ChunkOutcome apply_artifact_chunk(std::shared_ptr<PendingArtifactDownload>& slot, const std::filesystem::path& dir,
                                  const protocol::server::ClientArtifactChunk& chunk);

// Arms the pending download of `artifact` and asks the node for it. When the finished file
// is already in place (another download of it finished meanwhile), emits
// "kolm:client-artifact" for it and asks for nothing.
Task<Status<>> download_over_link(std::shared_ptr<AppState> state, const protocol::ClientArtifactInfo& artifact);

// Registers the event loop's side of the chunk stream (at start-up).
void install_stream_hooks();

// ---- over loopback HTTP ------------------------------------------------------------------

// The base URL without trailing "/", when it is plain HTTP to a loopback host without
// credentials; otherwise the refusal.
Expected<std::string> loopback_base_url(std::string_view base);

// GET {base}/clients/{kind}/{platform} with the node token, resuming a partial file; the
// final file's path. Follows no redirect and uses no proxy: the token goes to the named
// loopback node or nowhere.
Task<Expected<std::string>> download_over_http(std::shared_ptr<AppState> state, std::string token,
                                               std::string base_url, protocol::ClientArtifactInfo artifact);

}  // namespace marnox::app::client_artifacts
