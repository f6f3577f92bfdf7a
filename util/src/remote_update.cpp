#include "marnox/util/remote_update.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/text_format.hpp"
#include "marnox/util/file_names.hpp"
#include "marnox/util/files.hpp"
#include "marnox/util/http_status.hpp"
#include "marnox/util/log.hpp"
#include "marnox/util/version.hpp"
#include "marnox/util/web_url.hpp"

namespace marnox::util::remote_update {

namespace urls = boost::urls;
namespace fs = std::filesystem;
namespace asio = boost::asio;
using version::describe;

namespace {

// The loopback rule of update URLs: "localhost", 127.0.0.0/8 or ::1, as the standard reads
// the host; an IPv4-mapped address does not count.
bool loopback_host(urls::url_view u) {
  auto h = web_url::host_of(u);
  return h && web_url::is_loopback(*h, /*v4_mapped=*/false);
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

std::uint16_t effective_port(urls::url_view u) {
  if (u.has_port()) return u.port_number();
  return default_port(u.scheme());
}

// The serialisation a browser would show: lower-case scheme and host, the port as a number
// (no leading zeros) and no default port, "/" for an empty path of a web URL. `in` has
// passed the port rule of web_url.
urls::url normalised(urls::url_view in) {
  urls::url u(in);
  u.normalize_scheme();
  u.normalize_authority();
  // An IPv4 host in another of its forms ("127.1") is shown, and fetched, as its address.
  if (auto h = web_url::host_of(in); h && h->kind == web_url::Host::Kind::Ipv4)
    u.set_host_ipv4(urls::ipv4_address(h->ipv4));
  if (u.has_port() && !u.port().empty()) u.set_port_number(web_url::port_number(u.port()).value_or(0));
  if (u.has_port() && u.port_number() == default_port(u.scheme()) && !u.port().empty()) u.remove_port();
  if (u.has_authority() && u.encoded_path().empty() && (u.scheme() == "http" || u.scheme() == "https"))
    u.set_path_absolute(true);
  return u;
}

bool valid_header_value(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool is_redirect(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// How far a failed transfer came, which decides the words of its failure: no final answer
// (the request failed), the head of an answer that is not a success (its status is what
// failed, whatever became of its body), or a success whose body broke off.
enum class FailedIn { Request, Status, Body };
FailedIn failed_in(const http::Error& e) {
  if (e.status >= 200 && e.status <= 299) return FailedIn::Body;
  if (e.status >= 200 && !is_redirect(e.status)) return FailedIn::Status;
  return FailedIn::Request;
}

std::string sha256_hex(gnutls_hash_hd_t h) {
  unsigned char out[32];
  gnutls_hash_deinit(h, out);
  return base::hex::encode(std::span<const std::uint8_t>(out, sizeof out));
}

}  // namespace

Status<> check_url_allowed(urls::url_view url) {
  const auto shown = normalised(url);
  std::string scheme(shown.scheme());
  if (scheme == "https") return Unit{};
  if (scheme == "http") {
    if (loopback_host(url)) return Unit{};
    return unexpected(fmt::format(
        "refusing plain-http update URL {}: use https (plain http is allowed only for a loopback host)",
        web_url::without_password(shown.buffer())));
  }
  return unexpected(fmt::format("refusing update URL {}: unsupported scheme {}, use https",
                                web_url::without_password(shown.buffer()), describe(scheme)));
}

Expected<urls::url> ensure_update_url_allowed(std::string_view text) {
  auto parsed = web_url::parse(text);
  if (!parsed) {
    const bool has_scheme = urls::parse_uri(text).has_value() ||
                            (text.find(':') != std::string_view::npos &&
                             urls::parse_uri_reference(text).has_value() && urls::parse_uri_reference(text)->has_scheme());
    std::string why = has_scheme ? std::move(parsed.error()) : std::string("relative URL without a base");
    return unexpected(fmt::format("invalid update URL {}: {}", describe(text), why));
  }
  urls::url u(*parsed);
  if (auto ok = check_url_allowed(u); !ok) return unexpected(std::move(ok.error()));
  return normalised(u);
}

std::string update_user_agent() {
  return fmt::format("marnox-app/{0} (linux-x86_64) marnox-self-update/{0}", version::kClientVersion);
}

Status<> redirect_policy(std::size_t requested, urls::url_view target) {
  if (requested > static_cast<std::size_t>(kRedirectLimit))
    return unexpected(fmt::format("more than {} redirects", kRedirectLimit));
  return check_url_allowed(target);
}

bool same_origin(urls::url_view a, urls::url_view b) {
  if (a.scheme() != b.scheme()) return false;
  if (a.has_authority() != b.has_authority()) return false;
  if (!a.has_authority()) return true;
  return a.encoded_host() == b.encoded_host() && effective_port(a) == effective_port(b);
}

Expected<UpdateHttp> build_client_for(const std::optional<std::string>& token) {
  const std::string ua = update_user_agent();
  if (!valid_header_value(ua))
    return unexpected(std::string("encoding the update user agent as a header: invalid header value"));
  if (token && !valid_header_value("Bearer " + *token))
    return unexpected(std::string("invalid bearer token (cannot encode as header): failed to parse header value"));
  auto built = http::client_builder()
                   .user_agent(ua)
                   .redirects({.follow = false})
                   .timeout(kRequestTimeout)
                   .connect_timeout(kConnectTimeout)
                   .build();
  if (!built) return unexpected("building the update HTTP client: " + built.error());
  return UpdateHttp(std::move(*built), token);
}

Expected<http::Request> UpdateHttp::get(std::string_view url, std::string_view manifest_url) const {
  auto target = ensure_update_url_allowed(url);
  if (!target) return unexpected(std::move(target.error()));
  auto manifest = web_url::parse(manifest_url);
  if (!manifest)
    return unexpected(fmt::format("invalid manifest URL {}: {}", describe(manifest_url), manifest.error()));
  http::Request r;
  r.url = std::string(target->buffer());
  if (bearer_ && same_origin(*target, *manifest)) r.bearer_token = bearer_;
  return r;
}

asio::awaitable<Expected<http::Response, http::Error>> UpdateHttp::send(http::Request req) const {
  // The request's URL is one that get() has read and checked.
  const urls::url first(web_url::parse(req.url).value());
  auto refused = [](std::string why) { return http::Error{http::Error::Kind::Other, std::move(why)}; };
  const bool with_bearer = req.bearer_token.has_value();
  urls::url at = first;
  std::size_t requested = 1;
  for (;;) {
    http::Request hop = req;
    hop.url = std::string(at.buffer());
    if (!with_bearer || !same_origin(at, first)) hop.bearer_token.reset();
    auto r = co_await client_.perform(std::move(hop));
    if (!r) co_return unexpected(std::move(r.error()));
    auto location = r->header("location");
    if (!is_redirect(r->status) || !location) co_return std::move(*r);
    auto ref = web_url::parse_reference(*location);
    if (!ref) co_return unexpected(refused(fmt::format("invalid redirect location {}", describe(*location))));
    urls::url next;
    if (auto res = urls::resolve(at, *ref, next); !res)
      co_return unexpected(refused(fmt::format("invalid redirect location {}", describe(*location))));
    if (auto ok = redirect_policy(requested, next); !ok)
      co_return unexpected(refused(fmt::format("error following redirect for url ({}): {}",
                                               web_url::without_password(at.buffer()), ok.error())));
    at = normalised(next);
    ++requested;
  }
}

asio::awaitable<Expected<release_manifest::VerifiedManifest>> fetch_manifest(const UpdateHttp& http,
                                                                            std::string manifest_url) {
  co_return co_await fetch_manifest_with(http, std::move(manifest_url), release_signing::production_keys());
}

asio::awaitable<Expected<release_manifest::VerifiedManifest>> fetch_manifest_with(
    const UpdateHttp& http, std::string manifest_url, const Expected<std::vector<release_signing::PinnedKey>>& keys) {
  // A password in the URL is the user's secret: it goes to the server, never to the log or
  // to an error text.
  const std::string shown = web_url::without_password(manifest_url);
  spdlog::info("fetching remote update manifest url={}", shown);
  // A URL the policy refuses (or that is no URL) is refused before anything is sent: its
  // text stands alone. Only a request that was sent gets the fetch context.
  auto req = http.get(manifest_url, manifest_url);
  if (!req) co_return unexpected(std::move(req.error()));
  req->timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kManifestTimeout);

  // Filled on the transfer thread; read here only after the transfer is over.
  struct Body {
    std::string bytes;
    std::optional<std::string> error;
  };
  auto body = std::make_shared<Body>();
  req->on_body = [body](long status, std::optional<std::uint64_t> declared, std::string_view chunk) {
    if (status < 200 || status > 299) return true;  // a redirect's or an error page's body
    if (body->bytes.empty() && declared && *declared > kManifestBodyCap) {
      body->error = fmt::format("response body of {} bytes exceeds the {}-byte limit", *declared, kManifestBodyCap);
      return false;
    }
    if (body->bytes.size() + chunk.size() > kManifestBodyCap) {
      body->error = fmt::format("response body exceeds the {}-byte limit", kManifestBodyCap);
      return false;
    }
    body->bytes.append(chunk);
    return true;
  };
  auto sent = co_await http.send(std::move(*req));
  if (body->error)
    co_return unexpected(fmt::format("reading manifest body from {}: {}", shown, *body->error));
  const long status = sent ? sent->status : sent.error().status;
  if (!sent && failed_in(sent.error()) == FailedIn::Request)
    co_return unexpected(fmt::format("fetching manifest from {}: {}", shown, sent.error().message));
  if (status < 200 || status > 299)
    co_return unexpected(fmt::format("manifest fetch from {} failed: HTTP {}", shown, http_status::display(status)));
  if (!sent)
    co_return unexpected(
        fmt::format("reading manifest body from {}: reading response body: {}", shown, sent.error().message));

  auto parsed = protocol::from_json<protocol::RemoteUpdateManifest>(body->bytes);
  if (!parsed) {
    std::string preview;
    protocol::append_debug_string(preview, base::utf8::to_valid(std::string_view(body->bytes).substr(0, 200)));
    co_return unexpected(fmt::format("{} is not a signed Marnox release manifest (first 200 bytes: {}): {}",
                                     shown, preview, parsed.error().what()));
  }
  auto verified = release_manifest::verify_manifest_with(std::move(*parsed), keys);
  if (!verified) co_return unexpected(std::move(verified.error()));
  spdlog::info("remote manifest verified version={} build_date={} artifacts={}", verified->version,
               verified->build_date, verified->artifacts.size());
  co_return std::move(*verified);
}

std::string resolve_artifact_url(std::string_view manifest_url, std::string_view artifact_url) {
  if (artifact_url.starts_with("http://") || artifact_url.starts_with("https://")) return std::string(artifact_url);
  auto slash = manifest_url.rfind('/');
  if (slash == std::string_view::npos) return std::string(artifact_url);
  return std::string(manifest_url.substr(0, slash)) + "/" + std::string(artifact_url);
}

asio::awaitable<Expected<fs::path>> download_artifact_to(const UpdateHttp& http, std::string manifest_url,
                                                         const release_signing::VerifiedArtifact& verified,
                                                         fs::path dir, DownloadProgress progress) {
  const auto& a = verified.artifact;
  const std::string& filename = a.filename;
  if (!file_names::is_plain_name(filename) || filename.find_first_of(":\\") != std::string::npos)
    co_return unexpected("rejecting artifact filename that is not a plain file name: " + filename);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) co_return unexpected(fmt::format("create_dir_all {}: {}", dir.string(), ec.message()));
  const fs::path partial = dir / (filename + ".partial");
  const fs::path final_path = dir / filename;

  struct Sink {
    int fd = -1;
    gnutls_hash_hd_t hash = nullptr;
    std::uint64_t size = 0;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    std::string filename;
    std::string partial;
    DownloadProgress progress;
    std::optional<std::string> error;
    ~Sink() {
      if (hash) gnutls_hash_deinit(hash, nullptr);
      if (fd >= 0) ::close(fd);
    }
  };
  auto sink = std::make_shared<Sink>();
  // The folder is the user's download folder, which other programs write too: a link
  // planted at the partial name is replaced, never written through.
  sink->fd = files::create_replacing(partial, 0644);
  if (sink->fd < 0)
    co_return unexpected(fmt::format("create {}: {}", partial.string(), std::system_category().message(errno)));
  sink->size = a.size;
  sink->filename = filename;
  sink->partial = partial.string();
  sink->progress = std::move(progress);
  gnutls_hash_init(&sink->hash, GNUTLS_DIG_SHA256);

  const std::string url = resolve_artifact_url(manifest_url, a.url);
  const std::string shown = web_url::without_password(url);
  spdlog::info("downloading verified release artifact url={} filename={} expected_size={} key_id={}", shown, filename,
               a.size, verified.key_id);

  auto streamed = [&]() -> asio::awaitable<Status<>> {
    auto req = http.get(url, manifest_url);
    if (!req) co_return unexpected(std::move(req.error()));
    req->on_body = [sink](long status, std::optional<std::uint64_t>, std::string_view chunk) {
      if (status < 200 || status > 299) return true;
      Sink& s = *sink;
      std::uint64_t next = s.received + chunk.size();
      if (next < s.received) next = UINT64_MAX;
      s.received = next;
      if (s.received > s.size) {
        // A refusal of ours, not a chunk that could not be read: it stands without the URL.
        s.error = fmt::format("{} is larger than its signed size of {} bytes - refusing", s.filename, s.size);
        return false;
      }
      gnutls_hash(s.hash, chunk.data(), chunk.size());
      const char* p = chunk.data();
      std::size_t left = chunk.size();
      while (left > 0) {
        ssize_t n = ::write(s.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          s.error = fmt::format("writing {}: {}", s.partial, std::system_category().message(errno));
          return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      if (s.received - s.reported >= kProgressStep || s.received == s.size) {
        s.reported = s.received;
        if (s.progress) s.progress(s.received, s.size);
      }
      return true;
    };
    auto sent = co_await http.send(std::move(*req));
    if (sink->error) co_return unexpected(std::move(*sink->error));
    const long status = sent ? sent->status : sent.error().status;
    if (!sent && failed_in(sent.error()) == FailedIn::Request)
      co_return unexpected(fmt::format("fetching artifact from {}: {}", shown, sent.error().message));
    if (status < 200 || status > 299)
      co_return unexpected(fmt::format("artifact fetch from {} failed: HTTP {}", shown, http_status::display(status)));
    if (!sent)
      co_return unexpected(fmt::format("reading artifact chunk from {}: {}", shown, sent.error().message));
    if (sink->received != sink->size)
      co_return unexpected(fmt::format("{} is {} bytes, not its signed size of {} bytes", filename, sink->received,
                                       sink->size));
    auto h = sink->hash;
    sink->hash = nullptr;
    std::string digest = sha256_hex(h);
    if (digest != a.sha256)
      co_return unexpected(fmt::format("sha256 mismatch for {} (signed {}, got {})", filename, a.sha256, digest));
    co_return Status<>(Unit{});
  };
  auto outcome = co_await streamed();
  // On disk before the rename, which may replace a finished file: a crash after it must not
  // leave a cut or empty one under the final name.
  if (outcome && ::fsync(sink->fd) != 0)
    outcome = unexpected(fmt::format("writing {}: {}", partial.string(), std::system_category().message(errno)));
  int close_rc = ::close(sink->fd);
  sink->fd = -1;
  if (outcome && close_rc != 0)
    outcome = unexpected(fmt::format("writing {}: {}", partial.string(), std::system_category().message(errno)));
  if (!outcome) {
    fs::remove(partial, ec);
    co_return unexpected(std::move(outcome.error()));
  }
  fs::rename(partial, final_path, ec);
  if (ec)
    co_return unexpected(
        fmt::format("rename {} -> {}: {}", partial.string(), final_path.string(), ec.message()));
  co_return final_path;
}

}  // namespace marnox::util::remote_update
