// A client installer fetched over plain HTTP from a node on this machine, with the node
// token. The request is made here with a bare socket on purpose: it carries the node's own
// token, so it goes to the named loopback address and nowhere else — no proxy, no redirect.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fmt/format.h>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/object.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/files.hpp"
#include "marnox/util/host.hpp"
#include "marnox/util/http_status.hpp"
#include "marnox/util/web_url.hpp"

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace json = boost::json;

namespace marnox::app::client_artifacts {

namespace log = app_log;

namespace {

constexpr std::string_view kHttpTarget = "marnox_app_lib::commands::client_update";
constexpr auto kRequestTimeout = std::chrono::seconds(600);
// Progress is reported about once per megabyte, and at the end.
constexpr std::uint64_t kProgressStep = 999999;
// A refusal's body is shown to the user; no node has reason to send more.
constexpr std::size_t kErrorBodyLimit = 1u << 20;
constexpr std::size_t kPieceLen = 256 * 1024;

std::string http_os_text(int err) { return util::files::os_error_text(err); }
std::string http_display(const fs::path& p) { return base::utf8::to_valid(p.native()); }

std::string kind_wire(protocol::ClientArtifactKind k) {
  auto v = protocol::to_json_value(k);
  return v.is_string() ? std::string(v.as_string()) : std::string();
}

// An open partial file; closes on every path out.
class PartialFile {
 public:
  explicit PartialFile(int fd) : fd_(fd) {}
  PartialFile(const PartialFile&) = delete;
  ~PartialFile() { close(); }
  Status<> write(const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(fd_, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return unexpected(fmt::format("write chunk failed: {}", http_os_text(errno)));
      }
      done += static_cast<std::size_t>(w);
    }
    return Unit{};
  }
  // Onto the disk, before the file takes its final name (which may replace a finished
  // file): a crash after the rename must not leave a cut or empty one there.
  int sync() {
    if (fd_ < 0 || ::fsync(fd_) == 0) return 0;
    return errno;
  }
  int close() {
    if (fd_ < 0) return 0;
    const int r = ::close(std::exchange(fd_, -1));
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// The download's stream as Beast's HTTP reads and the request's write see it: each operation
// takes the caller's handler erased, and one time-out handling of the stream under it serves
// reads and one writes, whichever composed operation above calls (a header read, a body read,
// a piece read, the request).
using HttpStream = UseTuple::as_default_on_t<beast::tcp_stream>;
class DownloadStream {
 public:
  using executor_type = HttpStream::executor_type;
  using Handler = asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;

  explicit DownloadStream(HttpStream& stream) : stream_(stream) {}
  executor_type get_executor() { return stream_.get_executor(); }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(StartRead{}, token, &stream_,
                                                                                     first(buffers));
  }
  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        StartWrite{}, token, &stream_, asio::const_buffer(first(buffers)));
  }

 private:
  // A partial read or write is what *_some promises: the first buffer with room is enough.
  template <class Seq>
  static auto first(const Seq& seq) {
    using Buffer = std::conditional_t<asio::is_mutable_buffer_sequence<Seq>::value, asio::mutable_buffer,
                                      asio::const_buffer>;
    for (auto it = asio::buffer_sequence_begin(seq); it != asio::buffer_sequence_end(seq); ++it)
      if (Buffer(*it).size() != 0) return Buffer(*it);
    return Buffer();
  }
  // The erased handler as the stream's operations take it. Asio's erased executor does not
  // take the properties the stream's completion asks of it, so the handler names the stream's
  // own: the awaiting coroutine's, which it would have named itself.
  struct Completion {
    using executor_type = HttpStream::executor_type;
    using cancellation_slot_type = asio::cancellation_slot;
    Handler handler;
    executor_type executor;
    executor_type get_executor() const noexcept { return executor; }
    cancellation_slot_type get_cancellation_slot() const noexcept { return handler.get_cancellation_slot(); }
    void operator()(boost::system::error_code ec, std::size_t n) { std::move(handler)(ec, n); }
  };
  // Run on the awaiting coroutine's thread, inside the composed operation that called them.
  struct StartRead {
    void operator()(Handler handler, HttpStream* stream, asio::mutable_buffer buffer) const {
      stream->async_read_some(buffer, Completion{std::move(handler), stream->get_executor()});
    }
  };
  struct StartWrite {
    void operator()(Handler handler, HttpStream* stream, asio::const_buffer buffer) const {
      stream->async_write_some(buffer, Completion{std::move(handler), stream->get_executor()});
    }
  };

  HttpStream& stream_;
};

}  // namespace

Expected<std::string> loopback_base_url(std::string_view base) {
  auto url = util::web_url::parse(base);
  if (!url) return unexpected(fmt::format("invalid daemon URL {}: {}", base, url.error()));
  const bool plain = url->scheme_id() == boost::urls::scheme::http;
  const bool no_credentials = url->encoded_user().empty() && !url->has_password();
  // The host as the standard reads it ("127.1" is 127.0.0.1), so what is taken for this
  // device is what the HTTP client connects to.
  bool loopback = false;
  if (url->has_authority())
    if (auto host = util::web_url::host_of(*url)) loopback = util::web_url::is_loopback(*host, /*v4_mapped=*/true);
  if (!plain || !no_credentials || !loopback)
    return unexpected(fmt::format(
        "refusing to send the node token to {}: client downloads over HTTP go only to a daemon on this device",
        util::web_url::without_password(base)));
  std::string out(base);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

Task<Expected<std::string>> download_over_http(std::shared_ptr<AppState> state, std::string token,
                                               std::string base_url, protocol::ClientArtifactInfo artifact) {
  auto base = loopback_base_url(base_url);
  if (!base) co_return unexpected(base.error());
  auto place = place_offered_artifact(artifact);
  if (!place) co_return unexpected(place.error());
  const fs::path& dir = place->dir;
  const fs::path& final_path = place->final_path;
  const std::uint64_t size = artifact.size;
  const std::string& filename = artifact.filename;

  {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) co_return unexpected(fmt::format("create dir {} failed: {}", http_display(dir), http_os_text(ec.value())));
  }
  // Another download of this file (over the link, from a manifest, or this one asked for
  // twice) finishes first; then its result is found below.
  auto name_task = downloads::lock_file_name(final_path);
  auto name = co_await std::move(name_task);
  if (auto done = verified_path(final_path, artifact.sha256, size)) co_return *done;

  fs::path partial = final_path;
  partial += ".partial";
  std::uint64_t offset = 0;
  Sha256 hasher;
  // Only a file of ours is resumed: a link at the partial name is replaced below, and its
  // target is neither read nor written.
  if (std::error_code ec; fs::symlink_status(partial, ec).type() == fs::file_type::regular) {
    Sha256 resumed;
    auto n = hash_file_into(partial, resumed);
    if (n && *n > 0 && *n < size) {
      offset = *n;
      hasher = std::move(resumed);
    }
  }

  // Host and port as the URL names them; the path of the base stays in front.
  auto url = util::web_url::parse(*base);
  // The address as the URL standard reads the host ("127.1" is 127.0.0.1), the one that
  // passed the loopback check.
  const std::string host = util::web_url::address_text(util::web_url::host_of(*url).value());
  const std::string port = url->has_port() ? std::string(url->port()) : std::string("80");
  std::string target(url->encoded_path());
  while (!target.empty() && target.back() == '/') target.pop_back();
  target += "/clients/" + kind_wire(artifact.kind) + "/" + artifact.platform;

  auto ex = co_await asio::this_coro::executor;
  HttpStream stream(ex);
  stream.expires_after(kRequestTimeout);
  auto fail_request = [](const boost::system::error_code& ec) {
    return unexpected(fmt::format("http request failed: {}", ec.message()));
  };
  TcpResolver resolver(ex);
  auto [rec, resolved] = co_await resolver.async_resolve(host, port);
  if (rec) co_return fail_request(rec);
  // The token crosses in the clear, and "localhost" is looked up like any name (a hosts
  // file, a name server may give other hosts for it): only this device's addresses are tried.
  std::vector<asio::ip::tcp::endpoint> endpoints;
  for (const auto& e : resolved)
    if (util::host::host_is_loopback(e.endpoint().address().to_string())) endpoints.push_back(e.endpoint());
  if (endpoints.empty()) co_return fail_request(asio::error::host_not_found);
  auto [cec, ep] = co_await stream.async_connect(endpoints);
  if (cec) co_return fail_request(cec);
  (void)ep;
  // Asio opens its sockets without close-on-exec; the download is no program's to inherit.
  ::fcntl(stream.socket().native_handle(), F_SETFD, FD_CLOEXEC);

  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, std::string(url->encoded_authority()));
  req.set(http::field::authorization, "Bearer " + token);
  if (offset > 0) req.set(http::field::range, fmt::format("bytes={}-", offset));
  // The request has no body: its bytes are its header's, as Beast's serializer writes them.
  const std::string request_text = [&] {
    http::fields::writer header(req, req.version(), req.method());
    return beast::buffers_to_string(header.get());
  }();
  DownloadStream link(stream);
  auto [wec, wn] = co_await asio::async_write(link, asio::buffer(request_text), use_tuple);
  if (wec) co_return fail_request(wec);
  (void)wn;

  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(boost::none);
  auto header = http::async_read_header(link, buffer, parser, use_tuple);
  auto [hec, hn] = co_await std::move(header);
  if (hec) co_return fail_request(hec);
  (void)hn;
  const unsigned status = parser.get().result_int();
  if (status < 200 || status > 299) {
    // The rest of the answer read as text, for the user to see.
    http::response_parser<http::string_body> text_parser(std::move(parser));
    text_parser.body_limit(kErrorBodyLimit);
    auto rest = http::async_read(link, buffer, text_parser, use_tuple);
    const auto [bec, bn] = co_await std::move(rest);
    (void)bn;
    std::string body;
    if (bec) {
      log::warn(kHttpTarget, "http error response body could not be decoded",
                {{"error", bec.message()}, {"status", std::to_string(status)}});
    } else {
      body = base::utf8::to_valid(text_parser.get().body());
    }
    co_return unexpected(fmt::format("http {}: {}", util::http_status::display(status), body));
  }
  if (!(offset > 0 && status == 206)) {
    offset = 0;
    hasher = Sha256();
  }

  // Other programs write the artefact folder (the user's downloads) too: a fresh download
  // replaces whatever has the partial name, and a resumed one appends to no link.
  const int fd = offset > 0 ? ::open(partial.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666)
                            : util::files::create_replacing(partial, 0666);
  if (fd < 0) co_return unexpected(fmt::format("open {} failed: {}", http_display(partial), http_os_text(errno)));
  PartialFile file(fd);
  auto remove_partial = [&] {
    file.close();
    std::error_code ec;
    fs::remove(partial, ec);
  };

  std::uint64_t count = offset;
  std::uint64_t reported = offset;
  std::vector<std::uint8_t> piece(kPieceLen);
  while (!parser.is_done()) {
    parser.get().body().data = piece.data();
    parser.get().body().size = piece.size();
    auto [ec, n] = co_await http::async_read_some(link, buffer, parser, use_tuple);
    (void)n;
    if (ec == http::error::need_buffer) ec = {};
    if (ec) co_return unexpected(fmt::format("read chunk failed: {}", ec.message()));
    const std::size_t got = piece.size() - parser.get().body().size;
    if (got == 0) continue;
    if (count + got > size) {
      remove_partial();
      co_return unexpected(
          fmt::format("Update rejected: {} is larger than its signed size of {} bytes", filename, size));
    }
    hasher.update(std::span<const std::uint8_t>(piece.data(), got));
    if (auto w = file.write(piece.data(), got); !w) co_return unexpected(w.error());
    count += got;
    if (count - reported > kProgressStep || count == size) {
      reported = count;
      json::object o{{"offset", count}, {"total_size", size}};
      state->emit_json("kolm:client-artifact-progress", ws::sorted_json(o));
    }
  }
  if (int err = file.sync(); err != 0) {
    file.close();
    co_return unexpected(fmt::format("write chunk failed: {}", http_os_text(err)));
  }
  if (int err = file.close(); err != 0) co_return unexpected(fmt::format("write chunk failed: {}", http_os_text(err)));
  if (count != size) {
    remove_partial();
    co_return unexpected(
        fmt::format("Update rejected: {} is {} bytes, not its signed size of {} bytes", filename, count, size));
  }
  if (hasher.finish_hex() != artifact.sha256) {
    remove_partial();
    co_return unexpected(
        fmt::format("Update rejected: {} does not match its signed SHA-256 - download it again", filename));
  }
  if (::rename(partial.c_str(), final_path.c_str()) != 0)
    co_return unexpected(fmt::format("rename to final failed: {}", http_os_text(errno)));
  co_return http_display(final_path);
}

}  // namespace marnox::app::client_artifacts
