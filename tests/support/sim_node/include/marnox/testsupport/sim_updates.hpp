#pragma once
// The simulated node's updates: the update settings it keeps, its acknowledgements of
// update and administration requests, the client installers it offers, how it streams one
// over the link (with chosen faults) and how it serves one over HTTP at
// GET /clients/{kind}/{platform} (with chosen statuses, ranges and cuts).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/updates.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// What goes wrong with a streamed installer.
enum class StreamFault {
  None,
  Gap,            // the second chunk is left out
  Overlap,        // the second chunk is sent twice
  EarlyLast,      // the first chunk carries `last`
  TooLong,        // one byte more than the artefact, in a final chunk
  WrongBytes,     // the first byte flipped (the digest no longer matches)
  OtherArtifact,  // chunks name another file
  Error,          // a client_artifact_error instead of chunks
  Silence,        // nothing at all
};

struct StreamPlan {
  std::size_t chunk = 4096;
  StreamFault fault = StreamFault::None;
  std::string error_message = "artifact not available";
  // A "platform" other than the asked one in the error (for abandon tests).
  std::optional<std::string> error_platform;
};

// How GET /clients/{kind}/{platform} is answered.
struct HttpPlan {
  std::optional<int> status;     // an error status with `error_body` instead of the file
  std::string error_body = "no such artifact";
  bool honour_range = true;      // 206 from the asked offset, else 200 with the whole file
  std::optional<std::size_t> cut_after;  // the connection drops after this many body bytes
  bool extra_byte = false;       // one byte more than the file
  bool wrong_last_byte = false;  // the file's last byte flipped (the digest no longer matches)
  bool no_length = false;        // no Content-Length: the body ends when the connection closes
  std::optional<std::string> redirect_to;  // a 302 to this location instead
};

struct HttpRequestSeen {
  std::string path;
  std::optional<std::string> authorization;
  std::optional<std::string> range;
};

class SimUpdates {
 public:
  SimUpdates();

  // Answers one request of an authenticated link; false when `type` is none of these.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);
  // Serves one HTTP request whose path starts with "/clients/"; `head` is the request head.
  void serve_http(const std::string& path, const std::string& head, const std::function<bool(const std::string&)>& write);

  // The installers offered (list) and their bytes, by "{kind}/{platform}".
  void offer(protocol::ClientArtifactInfo info, std::string bytes);
  void set_stream_plan(StreamPlan plan);
  void set_http_plan(HttpPlan plan);
  // Whether acknowledgements report success, and their message.
  void set_ack(bool ok, std::string message);
  protocol::RemoteUpdateSettings settings();
  std::vector<HttpRequestSeen> http_requests();

 private:
  struct Answers;
  std::mutex mu_;
  std::vector<protocol::ClientArtifactInfo> offered_;
  std::map<std::string, std::string> bytes_;
  StreamPlan stream_;
  HttpPlan http_;
  bool ack_ok_ = true;
  std::string ack_message_ = "done";
  protocol::RemoteUpdateSettings settings_;
  std::vector<HttpRequestSeen> http_seen_;
};

}  // namespace marnox::testsupport
