#pragma once
// HTTP client on libcurl. Transfers run on one background thread that drives a curl multi
// handle; the awaiting coroutine resumes on its own executor, so no request ever blocks a
// run-time worker. Cancelling the awaiting operation aborts the transfer.
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // Sent as "Authorization: Bearer ..."; curl does not pass it on to another host on redirect.
  std::optional<std::string> bearer_token;
  // Byte range: first byte and optional last byte (inclusive).
  std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> range;
  // Whole-request time-out for this request; zero keeps the client's.
  std::chrono::milliseconds timeout{0};
  // Takes the body chunk by chunk instead of keeping it in Response::body: called on the
  // transfer thread with the status and declared length (when given) of the response the
  // chunk belongs to, a redirect's included. Returning false ends the transfer with
  // Kind::Aborted.
  std::function<bool(long status, std::optional<std::uint64_t> content_length, std::string_view chunk)> on_body;
};

struct Response {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  std::string body;
  std::string effective_url;
  // First header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Error {
  enum class Kind { Timeout, Connect, Tls, TooLarge, Cancelled, Other, Aborted };
  Kind kind = Kind::Other;
  std::string message;
};

struct RedirectPolicy {
  bool follow = false;
  long max = 10;
};

class Client;

// Settings of a client; each caller adds its own time-outs, headers and policies.
class ClientBuilder {
 public:
  ClientBuilder& timeout(std::chrono::milliseconds t) { timeout_ = t; return *this; }
  ClientBuilder& connect_timeout(std::chrono::milliseconds t) { connect_timeout_ = t; return *this; }
  ClientBuilder& user_agent(std::string ua) { user_agent_ = std::move(ua); return *this; }
  ClientBuilder& default_header(std::string name, std::string value) {
    default_headers_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  ClientBuilder& redirects(RedirectPolicy p) { redirects_ = p; return *this; }
  // Largest response body accepted; a longer one fails with Kind::TooLarge.
  ClientBuilder& max_body_bytes(std::size_t n) { max_body_ = n; return *this; }
  // The roots this client trusts, as PEM text, in place of the built-in public set.
  ClientBuilder& trusted_roots_pem(std::string pem) { roots_pem_ = std::move(pem); return *this; }
  // Refuses TLS older than 1.2.
  ClientBuilder& min_tls12(bool on) { min_tls12_ = on; return *this; }
  Expected<Client> build() const;

 private:
  friend class Client;
  std::chrono::milliseconds timeout_{0};
  std::chrono::milliseconds connect_timeout_{0};
  std::optional<std::string> user_agent_;
  std::vector<std::pair<std::string, std::string>> default_headers_;
  RedirectPolicy redirects_;
  std::optional<std::size_t> max_body_;
  std::optional<std::string> roots_pem_;
  bool min_tls12_ = false;
};

// A set of trusted roots held where curl can load it.
class RootFile;

class Client {
 public:
  // Completes on the awaiting coroutine's executor.
  boost::asio::awaitable<Expected<Response, Error>> perform(Request request) const;
  boost::asio::awaitable<Expected<Response, Error>> get(std::string url) const;

 private:
  friend class ClientBuilder;
  Client(ClientBuilder s, std::shared_ptr<const RootFile> roots) : settings_(std::move(s)), roots_(std::move(roots)) {}
  ClientBuilder settings_;
  std::shared_ptr<const RootFile> roots_;
};

// The starting point of every HTTPS client for public services: the built-in public
// roots (util/public_roots.hpp), TLS 1.2 and 1.3, no client certificate. Nothing else is set.
ClientBuilder client_builder();
// curl's defaults, for plain-HTTP requests to nodes. Should a request reach HTTPS (a
// redirect), it too trusts only the built-in roots: no client ever reads the
// operating system's store.
ClientBuilder default_builder();

// What a node daemon says about itself at GET /identify.
struct Identify {
  std::string version;
  std::optional<std::string> name;
  std::optional<std::string> identity;  // 64 lowercase hex digits, kept as received
  bool operator==(const Identify&) const = default;
};

// Reads the reply leniently: only a non-empty string "version" is required; a bad name or
// identity is dropped, not fatal.
std::optional<Identify> parse_identify(const boost::json::value& v);
// GET http://{address}/identify with a 3 s time-out; none on any failure.
boost::asio::awaitable<std::optional<Identify>> probe_identify(std::string address,
                                                               std::chrono::milliseconds timeout =
                                                                   std::chrono::seconds(3));

}  // namespace marnox::util::http
