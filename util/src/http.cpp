#include "marnox/util/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <thread>

#include "marnox/util/identity.hpp"
#include "marnox/util/public_roots.hpp"
#include "marnox/util/text.hpp"

namespace marnox::util::http {
namespace {

namespace asio = boost::asio;
using Result = Expected<Response, Error>;

// libcurl is loaded by the first request instead of being linked: a client that makes none
// (most sessions, and every idle one) maps neither it nor what it brings along for
// protocols we never speak (LDAP, RTMP, SSH with OpenSSL's libcrypto, SASL). The library
// stays loaded for the life of the process.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  std::string error;  // why it is not usable; empty once loaded
};

// Any thread; the first caller loads the library.
const CurlLibrary& curl() {
  static const CurlLibrary lib = [] {
    CurlLibrary l;
    void* h = ::dlopen(MARNOX_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      l.error = fmt::format("cannot load {}: {}", MARNOX_CURL_SONAME, why ? why : "unknown error");
      return l;
    }
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
      if (!fn && l.error.empty()) l.error = fmt::format("{} has no {}", MARNOX_CURL_SONAME, name);
    };
    bind(l.global_init, "curl_global_init");
    bind(l.easy_init, "curl_easy_init");
    bind(l.easy_cleanup, "curl_easy_cleanup");
    bind(l.easy_setopt, "curl_easy_setopt");
    bind(l.easy_getinfo, "curl_easy_getinfo");
    bind(l.easy_strerror, "curl_easy_strerror");
    bind(l.multi_init, "curl_multi_init");
    bind(l.multi_add_handle, "curl_multi_add_handle");
    bind(l.multi_remove_handle, "curl_multi_remove_handle");
    bind(l.multi_perform, "curl_multi_perform");
    bind(l.multi_info_read, "curl_multi_info_read");
    bind(l.multi_poll, "curl_multi_poll");
    bind(l.multi_wakeup, "curl_multi_wakeup");
    bind(l.slist_append, "curl_slist_append");
    bind(l.slist_free_all, "curl_slist_free_all");
    if (l.error.empty() && l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      l.error = fmt::format("cannot initialise {}", MARNOX_CURL_SONAME);
    return l;
  }();
  return lib;
}

}  // namespace

// GnuTLS builds of libcurl take trusted roots only from a file (CURLOPT_CAINFO_BLOB is not
// built in), so the PEM text lives in a sealed in-memory file that curl opens by its
// /proc path. Nothing on disk is read.
class RootFile {
 public:
  static Expected<std::shared_ptr<const RootFile>> make(std::string_view pem) {
    const int fd = ::memfd_create("marnox-trusted-roots", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return unexpected(fmt::format("cannot hold the trusted roots: {}", std::strerror(errno)));
    auto file = std::shared_ptr<RootFile>(new RootFile(fd));
    std::size_t done = 0;
    while (done < pem.size()) {
      const ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return unexpected(fmt::format("cannot hold the trusted roots: {}", std::strerror(errno)));
      done += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return std::shared_ptr<const RootFile>(std::move(file));
  }
  // Made once: the same set serves every client for public services.
  static Expected<std::shared_ptr<const RootFile>> public_set() {
    static const Expected<std::shared_ptr<const RootFile>> set = make(public_roots::pem());
    return set;
  }
  const std::string& path() const { return path_; }
  ~RootFile() { ::close(fd_); }
  RootFile(const RootFile&) = delete;
  RootFile& operator=(const RootFile&) = delete;

 private:
  explicit RootFile(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}
  int fd_;
  std::string path_;
};

namespace {

struct Transfer {
  CURL* easy = nullptr;
  std::shared_ptr<const RootFile> roots;  // open until the transfer is done
  curl_slist* headers = nullptr;
  std::string request_body;
  Response response;
  std::optional<std::size_t> max_body;
  bool too_large = false;
  bool aborted = false;
  std::function<bool(long, std::optional<std::uint64_t>, std::string_view)> sink;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string what;  // "METHOD url" for error texts
  std::function<void(Result)> done;

  ~Transfer() {
    if (easy) curl().easy_cleanup(easy);
    if (headers) curl().slist_free_all(headers);
  }
};

// Runs on the transfer thread, for each socket libcurl makes, before it connects: libcurl
// opens them without close-on-exec, and no program we start may hold our connections.
int keep_socket_from_children(void*, curl_socket_t fd, curlsocktype) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

// curl calls on_body and on_header on the transfer thread.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  if (t->sink) {
    long status = 0;
    curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t declared = -1;
    curl().easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    std::optional<std::uint64_t> length;
    if (declared >= 0) length = static_cast<std::uint64_t>(declared);
    if (!t->sink(status, length, std::string_view(data, len))) {
      t->aborted = true;
      return 0;
    }
    return len;
  }
  if (t->max_body && t->response.body.size() + len > *t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->response.body.append(data, len);
  return len;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  // A new status line starts the headers of the next response (after a redirect).
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace_back(std::string(text::trim(line.substr(0, colon))),
                                     std::string(text::trim(line.substr(colon + 1))));
  }
  return size * n;
}

Error error_for(CURLcode rc, const Transfer& t) {
  Error e;
  curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &e.status);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: e.kind = Error::Kind::Timeout; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: e.kind = Error::Kind::Connect; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: e.kind = Error::Kind::Tls; break;
    case CURLE_WRITE_ERROR:
      if (t.too_large) e.kind = Error::Kind::TooLarge;
      if (t.aborted) e.kind = Error::Kind::Aborted;
      break;
    default: break;
  }
  if (e.kind == Error::Kind::Aborted) {
    e.message = fmt::format("{}: stopped by the receiver", t.what);
  } else if (e.kind == Error::Kind::TooLarge) {
    e.message = fmt::format("{}: response body exceeds {} bytes", t.what, t.max_body.value_or(0));
  } else if (t.errbuf[0] != '\0') {
    e.message = fmt::format("{}: {} ({})", t.what, curl().easy_strerror(rc), t.errbuf);
  } else {
    e.message = fmt::format("{}: {}", t.what, curl().easy_strerror(rc));
  }
  return e;
}

// One thread drives every transfer of the process through a curl multi handle.
class Engine {
 public:
  static Engine& get() {
    // Never destroyed: transfers may still be finishing while static objects go away.
    static Engine* engine = new Engine();
    return *engine;
  }

  std::uint64_t add(std::unique_ptr<Transfer> t) {
    std::lock_guard lock(mu_);
    auto id = ++next_id_;
    adds_.emplace_back(id, std::move(t));
    curl().multi_wakeup(multi_);
    return id;
  }

  void cancel(std::uint64_t id) {
    std::lock_guard lock(mu_);
    cancels_.push_back(id);
    curl().multi_wakeup(multi_);
  }

 private:
  Engine() {
    multi_ = curl().multi_init();
    std::thread([this] { loop(); }).detach();
  }

  void finish(std::uint64_t id, Result r) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    auto t = std::move(it->second);
    running_.erase(it);
    curl().multi_remove_handle(multi_, t->easy);
    auto done = std::move(t->done);
    t.reset();
    done(std::move(r));
  }

  void loop() {
    for (;;) {
      std::deque<std::pair<std::uint64_t, std::unique_ptr<Transfer>>> adds;
      std::vector<std::uint64_t> cancels;
      {
        std::lock_guard lock(mu_);
        adds.swap(adds_);
        cancels.swap(cancels_);
      }
      for (auto& [id, t] : adds) {
        curl().easy_setopt(t->easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(id));
        auto* raw = t.get();
        running_.emplace(id, std::move(t));
        if (curl().multi_add_handle(multi_, raw->easy) != CURLM_OK) {
          finish(id, unexpected(Error{Error::Kind::Other, raw->what + ": cannot start the request"}));
        }
      }
      for (auto id : cancels) {
        finish(id, unexpected(Error{Error::Kind::Cancelled, "request cancelled"}));
      }
      int still = 0;
      curl().multi_perform(multi_, &still);
      int left = 0;
      while (CURLMsg* msg = curl().multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto id = reinterpret_cast<std::uint64_t>(priv);
        auto it = running_.find(id);
        if (it == running_.end()) continue;
        Transfer& t = *it->second;
        CURLcode rc = msg->data.result;
        if (rc != CURLE_OK) {
          finish(id, unexpected(error_for(rc, t)));
          continue;
        }
        curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.response.status);
        char* eff = nullptr;
        curl().easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &eff);
        if (eff) t.response.effective_url = eff;
        Response resp = std::move(t.response);
        finish(id, std::move(resp));
      }
      curl().multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mu_;
  std::uint64_t next_id_ = 0;
  std::deque<std::pair<std::uint64_t, std::unique_ptr<Transfer>>> adds_;
  std::vector<std::uint64_t> cancels_;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> running_;  // engine thread only
};

Expected<std::unique_ptr<Transfer>, Error> make_transfer(const std::chrono::milliseconds& client_timeout,
                                                         const std::chrono::milliseconds& connect_timeout,
                                                         const std::optional<std::string>& ua,
                                                         const std::vector<std::pair<std::string, std::string>>& defaults,
                                                         const RedirectPolicy& redirects,
                                                         const std::optional<std::size_t>& max_body,
                                                         const std::shared_ptr<const RootFile>& roots,
                                                         bool tls12, Request& r) {
  auto t = std::make_unique<Transfer>();
  t->what = fmt::format("{} {}", r.method, r.url);
  if (!curl().error.empty()) return unexpected(Error{Error::Kind::Other, t->what + ": " + curl().error});
  t->easy = curl().easy_init();
  if (!t->easy) return unexpected(Error{Error::Kind::Other, t->what + ": cannot create the request"});
  CURL* e = t->easy;
  curl().easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, keep_socket_from_children);
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  if (r.method == "GET") {
    curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (r.body) {
    t->request_body = std::move(*r.body);
    curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->request_body.data());
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body.size()));
  }
  auto timeout = r.timeout.count() > 0 ? r.timeout : client_timeout;
  if (timeout.count() > 0) curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  if (connect_timeout.count() > 0)
    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  if (ua) curl().easy_setopt(e, CURLOPT_USERAGENT, ua->c_str());
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, redirects.follow ? 1L : 0L);
  if (redirects.follow) curl().easy_setopt(e, CURLOPT_MAXREDIRS, redirects.max);
  t->max_body = max_body;
  t->sink = std::move(r.on_body);
  // A streamed body is usually large and goes to a file: fewer, larger chunks.
  if (t->sink) curl().easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
  // Only our own roots, for the server and for an HTTPS proxy alike; no CA folder and no
  // store of the operating system.
  t->roots = roots;
  curl().easy_setopt(e, CURLOPT_CAINFO, roots->path().c_str());
  curl().easy_setopt(e, CURLOPT_CAPATH, nullptr);
  curl().easy_setopt(e, CURLOPT_PROXY_CAINFO, roots->path().c_str());
  curl().easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
  curl().easy_setopt(e, CURLOPT_SSL_OPTIONS, 0L);
  curl().easy_setopt(e, CURLOPT_PROXY_SSL_OPTIONS, 0L);
  if (tls12) curl().easy_setopt(e, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  if (r.bearer_token) {
    curl().easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
    curl().easy_setopt(e, CURLOPT_XOAUTH2_BEARER, r.bearer_token->c_str());
  }
  if (r.range) {
    // As a header rather than CURLOPT_RANGE, which curl ignores for some methods.
    auto range = r.range->second ? fmt::format("Range: bytes={}-{}", r.range->first, *r.range->second)
                                 : fmt::format("Range: bytes={}-", r.range->first);
    t->headers = curl().slist_append(t->headers, range.c_str());
  }
  for (const auto& [k, v] : defaults) t->headers = curl().slist_append(t->headers, (k + ": " + v).c_str());
  for (const auto& [k, v] : r.headers) t->headers = curl().slist_append(t->headers, (k + ": " + v).c_str());
  if (t->headers) curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  return t;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (text::iequals(k, name)) return v;
  return std::nullopt;
}

Expected<Client> ClientBuilder::build() const {
  auto roots = roots_pem_ ? RootFile::make(*roots_pem_) : RootFile::public_set();
  if (!roots) return unexpected(roots.error());
  return Client(*this, std::move(*roots));
}

ClientBuilder client_builder() {
  ClientBuilder b;
  b.min_tls12(true);
  return b;
}

ClientBuilder default_builder() { return ClientBuilder(); }

asio::awaitable<Expected<Response, Error>> Client::get(std::string url) const {
  Request r;
  r.url = std::move(url);
  co_return co_await perform(std::move(r));
}

asio::awaitable<Expected<Response, Error>> Client::perform(Request request) const {
  const auto& s = settings_;
  auto made = make_transfer(s.timeout_, s.connect_timeout_, s.user_agent_, s.default_headers_,
                            s.redirects_, s.max_body_, roots_, s.min_tls12_, request);
  if (!made) co_return unexpected(made.error());
  auto transfer = std::move(*made);
  // shared_ptr keeps the result default-constructible for the awaitable completion.
  auto out = co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::shared_ptr<Result>)>(
      [&transfer](auto handler) {
        auto ex = asio::get_associated_executor(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto holder = std::make_shared<decltype(handler)>(std::move(handler));
        // Runs on the engine thread; hands the result back to the awaiting executor.
        transfer->done = [ex, holder](Result r) {
          auto res = std::make_shared<Result>(std::move(r));
          asio::post(ex, [holder, res]() mutable { std::move(*holder)(res); });
        };
        auto id = Engine::get().add(std::move(transfer));
        if (slot.is_connected()) {
          // Runs wherever the cancellation is emitted; cancel() only queues the id for the
          // transfer thread.
          slot.assign([id](asio::cancellation_type) { Engine::get().cancel(id); });
        }
      },
      asio::use_awaitable);
  co_return std::move(*out);
}

std::optional<Identify> parse_identify(const boost::json::value& v) {
  const auto* obj = v.if_object();
  if (!obj) return std::nullopt;
  const auto* version = obj->if_contains("version");
  if (!version || !version->is_string() || version->as_string().empty()) return std::nullopt;
  Identify out;
  out.version = std::string(version->as_string());
  if (const auto* name = obj->if_contains("name"); name && name->is_string() && !name->as_string().empty())
    out.name = std::string(name->as_string());
  if (const auto* id = obj->if_contains("identity"); id && id->is_string()) {
    std::string_view text(id->as_string());
    if (identity::parse_identity_hex(text)) out.identity = std::string(text);
  }
  return out;
}

asio::awaitable<std::optional<Identify>> probe_identify(std::string address,
                                                        std::chrono::milliseconds timeout) {
  // The reply is a few hundred bytes; a node that streams more is not answering the probe.
  auto client = default_builder().timeout(timeout).max_body_bytes(64 * 1024).build();
  if (!client) co_return std::nullopt;
  auto resp = co_await client->get(fmt::format("http://{}/identify", address));
  if (!resp || resp->status < 200 || resp->status > 299) co_return std::nullopt;
  boost::system::error_code ec;
  auto v = boost::json::parse(resp->body, ec);
  if (ec) co_return std::nullopt;
  co_return parse_identify(v);
}

}  // namespace marnox::util::http
