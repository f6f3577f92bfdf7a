#include "marnox/testsupport/cloud_stub.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/testsupport/loopback_tcp_server.hpp"
#include "seen_request_read.hpp"

namespace marnox::testsupport {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace json = boost::json;

CloudStub::CloudStub() {
  server_ = std::make_unique<LoopbackTcpServer>([this](boost::asio::ip::tcp::socket& sock) {
    beast::flat_buffer buf;
    for (;;) {
      bhttp::request<bhttp::string_body> in;
      boost::system::error_code ec;
      bhttp::read(sock, buf, in, ec);
      if (ec) return;
      CloudRequest req;
      read_seen_head(in, req);
      req.body = in.body();
      CloudReply reply;
      {
        std::lock_guard lk(mu_);
        requests_.push_back(req);
        handle(req, reply);
      }
      bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(reply.status), in.version()};
      if (!reply.body.empty()) out.set(bhttp::field::content_type, reply.content_type);
      if (reply.set_auth_token) out.set("set-auth-token", *reply.set_auth_token);
      out.body() = reply.body;
      out.prepare_payload();
      out.keep_alive(in.keep_alive());
      bhttp::write(sock, out, ec);
      if (ec || !in.keep_alive()) return;
    }
  });
}

CloudStub::~CloudStub() { server_.reset(); }

std::uint16_t CloudStub::port() const { return server_->port(); }
std::string CloudStub::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void CloudStub::set_issued_token(std::string token) {
  std::lock_guard lk(mu_);
  issued_token_ = std::move(token);
}
void CloudStub::script(const std::string& path, CloudReply reply) {
  std::lock_guard lk(mu_);
  scripted_[path] = std::move(reply);
}
void CloudStub::set_echo(CloudEcho echo) {
  std::lock_guard lk(mu_);
  echo_ = std::move(echo);
}
void CloudStub::set_usage_status(int status) {
  std::lock_guard lk(mu_);
  usage_status_ = status;
}

std::vector<CloudRequest> CloudStub::requests() {
  std::lock_guard lk(mu_);
  return requests_;
}
std::optional<CloudRequest> CloudStub::last_request() {
  std::lock_guard lk(mu_);
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

// Runs under mu_.
void CloudStub::handle(const CloudRequest& req, CloudReply& out) {
  const auto q = req.target.find('?');
  const std::string path = req.target.substr(0, q);
  if (auto it = scripted_.find(path); it != scripted_.end()) {
    out = it->second;
    return;
  }
  if (path == "/api/client/token" && req.method == "POST") {
    out.body = json::serialize(json::object{{"token", issued_token_}});
    return;
  }
  if (path == "/api/t/events" || path == "/api/t/erase") {
    out.status = usage_status_;
    return;
  }
  if (path.starts_with("/api/")) {
    json::object o;
    o["method"] = req.method;
    o["path"] = path;
    o["query"] = q == std::string::npos ? json::value(nullptr) : json::value(req.target.substr(q + 1));
    auto auth = req.header("authorization");
    o["authorization"] = auth ? json::value(*auth) : json::value(nullptr);
    if (!req.body.empty()) o["body"] = req.body;
    if (echo_.two_factor_redirect) o["twoFactorRedirect"] = *echo_.two_factor_redirect;
    out.status = echo_.status;
    out.body = json::serialize(o);
    out.set_auth_token = echo_.set_auth_token;
    return;
  }
  out.status = 404;
  out.body = "not found";
  out.content_type = "text/plain";
}

}  // namespace marnox::testsupport
