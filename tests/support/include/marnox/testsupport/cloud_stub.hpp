#pragma once
// A stand-in for the cloud service on loopback HTTP: the token exchange, an echo of every
// other "/api/" request, the usage endpoints, and a record of each request as it arrived.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "marnox/testsupport/seen_request.hpp"

namespace marnox::testsupport {

class LoopbackTcpServer;

struct CloudRequest : SeenRequest {
  std::string body;
};

struct CloudReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::optional<std::string> set_auth_token;  // sent as the "set-auth-token" header
};

// How "/api/..." paths without a scripted reply answer: a JSON object with "method",
// "path", "query" (null without one) and "authorization" (null without one).
struct CloudEcho {
  int status = 200;
  std::optional<std::string> set_auth_token;
  std::optional<bool> two_factor_redirect;  // adds "twoFactorRedirect"
};

class CloudStub {
 public:
  CloudStub();
  ~CloudStub();
  CloudStub(const CloudStub&) = delete;
  CloudStub& operator=(const CloudStub&) = delete;

  std::uint16_t port() const;
  std::string url() const;  // "http://127.0.0.1:{port}"

  // POST /api/client/token answers 200 {"token": token} until scripted otherwise.
  void set_issued_token(std::string token);
  // A fixed reply for one exact path (query excluded), whatever the method.
  void script(const std::string& path, CloudReply reply);
  void set_echo(CloudEcho echo);
  // /api/t/events and /api/t/erase answer this status with an empty body (default 204).
  void set_usage_status(int status);

  std::vector<CloudRequest> requests();
  std::optional<CloudRequest> last_request();

 private:
  void handle(const CloudRequest& req, CloudReply& out);
  std::mutex mu_;
  std::string issued_token_ = "issued-token";
  std::map<std::string, CloudReply> scripted_;
  CloudEcho echo_;
  int usage_status_ = 204;
  std::vector<CloudRequest> requests_;
  std::unique_ptr<LoopbackTcpServer> server_;  // last: its threads use everything above
};

}  // namespace marnox::testsupport
