#include "marnox/testsupport/update_stub.hpp"

#include <gnutls/crypto.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <cstdio>

#include "marnox/testsupport/loopback_tcp_server.hpp"
#include "seen_request_read.hpp"

namespace marnox::testsupport {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace asio = boost::asio;

namespace {

constexpr std::size_t kPeriod = 1u << 20;

const std::vector<std::uint8_t>& period() {
  static const std::vector<std::uint8_t> p = [] {
    std::vector<std::uint8_t> v(kPeriod);
    std::uint32_t x = 0x9e3779b9u;
    for (auto& b : v) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return v;
  }();
  return p;
}

std::string hex(const unsigned char* d, std::size_t n) {
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", d[i]);
    out += buf;
  }
  return out;
}

std::string reason(int status) {
  auto r = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
  return std::string(r.data(), r.size());
}

}  // namespace

std::uint8_t generated_byte(std::uint64_t i) { return period()[i % kPeriod]; }

std::string generated_sha256(std::uint64_t n) {
  gnutls_hash_hd_t h;
  gnutls_hash_init(&h, GNUTLS_DIG_SHA256);
  const auto& p = period();
  for (std::uint64_t off = 0; off < n;) {
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kPeriod, n - off));
    gnutls_hash(h, p.data(), len);
    off += len;
  }
  unsigned char out[32];
  gnutls_hash_deinit(h, out);
  return hex(out, 32);
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char out[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), out);
  return hex(out, 32);
}

UpdateStub::UpdateStub() {
  server_ = std::make_unique<LoopbackTcpServer>([this](asio::ip::tcp::socket& sock) {
    beast::flat_buffer buf;
    bhttp::request<bhttp::empty_body> in;
    boost::system::error_code ec;
    bhttp::read(sock, buf, in, ec);
    if (ec) return;
    StubRequest req;
    read_seen_head(in, req);
    const std::string path = req.target.substr(0, req.target.find('?'));
    StubReply reply;
    {
      std::lock_guard lk(mu_);
      requests_.push_back(req);
      if (auto it = scripted_.find(path); it != scripted_.end())
        reply = it->second;
      else {
        reply.status = 404;
        reply.body = "not found";
      }
    }
    const std::uint64_t total = reply.generated ? *reply.generated : reply.body.size();
    std::uint64_t from = 0;
    int status = reply.status;
    std::string extra;
    if (auto range = req.header("range"); range && reply.honour_range && status == 200 &&
                                          range->starts_with("bytes=") && range->back() == '-') {
      from = std::stoull(range->substr(6, range->size() - 7));
      if (from <= total) {
        status = 206;
        extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(total ? total - 1 : 0) + "/" +
                std::to_string(total) + "\r\n";
      } else {
        from = 0;
      }
    }
    const std::uint64_t len = total - from;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    head += extra;
    if (!reply.no_length)
      head += "Content-Length: " + std::to_string(reply.declared_length ? *reply.declared_length : len) + "\r\n";
    head += "Connection: close\r\n\r\n";
    asio::write(sock, asio::buffer(head), ec);
    if (ec || req.method == "HEAD") return;
    std::vector<char> chunk(std::max<std::size_t>(1, reply.write_chunk));
    const std::uint64_t end = reply.stall_after ? std::min(total, from + *reply.stall_after) : total;
    for (std::uint64_t off = from; off < end && !ec;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - off));
      if (reply.generated) {
        const auto& p = period();
        std::size_t done = 0;
        while (done < n) {
          std::size_t at = static_cast<std::size_t>((off + done) % kPeriod);
          std::size_t take = std::min(n - done, kPeriod - at);
          std::copy_n(p.data() + at, take, chunk.data() + done);
          done += take;
        }
      } else {
        std::copy_n(reply.body.data() + off, n, chunk.data());
      }
      asio::write(sock, asio::buffer(chunk.data(), n), ec);
      off += n;
    }
    // Stalled: the client reads nothing more, and the connection ends when it goes.
    if (!reply.stall_after) sock.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    // Let the client read everything before the socket goes.
    char sink[256];
    while (!ec) sock.read_some(asio::buffer(sink), ec);
  });
}

UpdateStub::~UpdateStub() { server_.reset(); }

std::uint16_t UpdateStub::port() const { return server_->port(); }
std::string UpdateStub::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void UpdateStub::script(const std::string& path, StubReply reply) {
  std::lock_guard lk(mu_);
  scripted_[path] = std::move(reply);
}

void UpdateStub::redirect(const std::string& path, const std::string& location, int status) {
  StubReply r;
  r.status = status;
  r.headers.emplace_back("Location", location);
  script(path, std::move(r));
}

std::vector<StubRequest> UpdateStub::requests() {
  std::lock_guard lk(mu_);
  return requests_;
}

std::vector<StubRequest> UpdateStub::requests_for(const std::string& path) {
  std::lock_guard lk(mu_);
  std::vector<StubRequest> out;
  for (const auto& r : requests_)
    if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
  return out;
}

}  // namespace marnox::testsupport
