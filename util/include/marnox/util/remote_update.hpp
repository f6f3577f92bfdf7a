#pragma once
// Fetching release manifests and artefacts from update servers the user names by URL:
// which URLs may be fetched at all, the update client's identity and time-outs, redirects
// checked hop by hop, the bearer token kept on the manifest's own origin, and downloads
// hashed and written as they arrive, renamed into place only when size and digest match
// the signed statement.
#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"
#include "marnox/util/http.hpp"
#include "marnox/util/release_manifest.hpp"
#include "marnox/util/release_signing.hpp"

namespace marnox::util::remote_update {

inline constexpr std::size_t kManifestBodyCap = 1048576;
inline constexpr std::chrono::seconds kManifestTimeout{20};
inline constexpr std::chrono::seconds kRequestTimeout{600};
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr long kRedirectLimit = 10;
inline constexpr std::uint64_t kProgressStep = 1000000;

// HTTPS anywhere; plain HTTP only to localhost, 127.0.0.0/8 or [::1] (not the IPv4-mapped
// forms: an update URL names its server plainly).
Status<> check_url_allowed(boost::urls::url_view url);
// Parses `text` as an absolute URL and applies the policy.
Expected<boost::urls::url> ensure_update_url_allowed(std::string_view text);

// "marnox-app/{version} (linux-x86_64) marnox-self-update/{version}"
std::string update_user_agent();

// The redirect rule: `requested` URLs of the chain so far (the first one included) and
// the target of the redirect just received.
Status<> redirect_policy(std::size_t requested, boost::urls::url_view target);

// Same scheme, host and port (an absent port being the scheme's default).
bool same_origin(boost::urls::url_view a, boost::urls::url_view b);

class UpdateHttp {
 public:
  // A GET of `url` that carries the bearer only when `url` lies on the manifest's origin.
  // Sends nothing.
  Expected<http::Request> get(std::string_view url, std::string_view manifest_url) const;
  // Sends `req`, following redirects under redirect_policy. The bearer goes with a hop
  // only while it stays on the origin of the first request. A refused redirect fails like
  // a request that got no answer (status 0).
  boost::asio::awaitable<Expected<http::Response, http::Error>> send(http::Request req) const;

  const http::Client& client() const { return client_; }

 private:
  friend Expected<UpdateHttp> build_client_for(const std::optional<std::string>& token);
  UpdateHttp(http::Client c, std::optional<std::string> bearer) : client_(std::move(c)), bearer_(std::move(bearer)) {}
  http::Client client_;
  std::optional<std::string> bearer_;  // the token; never logged
};

Expected<UpdateHttp> build_client_for(const std::optional<std::string>& token);

// Fetches, reads and verifies the manifest at `manifest_url` (against the pinned keys,
// or `keys` for the second form).
boost::asio::awaitable<Expected<release_manifest::VerifiedManifest>> fetch_manifest(const UpdateHttp& http,
                                                                                  std::string manifest_url);
boost::asio::awaitable<Expected<release_manifest::VerifiedManifest>> fetch_manifest_with(
    const UpdateHttp& http, std::string manifest_url,
    const Expected<std::vector<release_signing::PinnedKey>>& keys);

// A relative artefact URL joined to the manifest URL's last "/" as plain text.
std::string resolve_artifact_url(std::string_view manifest_url, std::string_view artifact_url);

// (bytes received, signed size); called on the transfer thread, at most once per
// kProgressStep new bytes and once at the last byte.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t size)>;

// Streams the verified artefact into "{dir}/{filename}.partial" and renames it to
// "{dir}/{filename}" once size and SHA-256 match; the final path.
boost::asio::awaitable<Expected<std::filesystem::path>> download_artifact_to(
    const UpdateHttp& http, std::string manifest_url, const release_signing::VerifiedArtifact& artifact,
    std::filesystem::path dir, DownloadProgress progress);

}  // namespace marnox::util::remote_update
