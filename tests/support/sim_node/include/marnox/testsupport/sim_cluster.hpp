#pragma once
// The simulated node's cluster: the status and configuration it reports, the preferences
// it keeps, its pairing secret and local addresses, and how it answers the cluster
// requests of an authenticated link. Answers are built from the protocol's own records.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/cluster.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// How the node answers `set_pairing_secret`.
struct SimPairingSecretReply {
  enum class Mode {
    Set,      // pairing_secret_set with `code`, `link` and a status that follows the request
    Error,    // an `error` with `error_text`
    Silence,  // no answer
  };
  Mode mode = Mode::Set;
  std::optional<std::string> code = std::string("ABCD-EFGH");
  std::optional<std::string> link = std::string("marnox://pair?code=ABCD-EFGH");
  std::string error_text = "pairing is disabled on this node";
  std::chrono::milliseconds delay{0};
};

class SimCluster {
 public:
  SimCluster();

  // Answers one request of an authenticated link; false when `type` is no cluster request.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // What the node reports and how it answers (set before or during a test).
  void set_status(protocol::ClusterInfo info);
  void set_config(protocol::server::ClusterConfig config);
  void set_pairing_reply(SimPairingSecretReply reply);
  // nullopt: get_local_addresses goes unanswered.
  void set_local_addresses(std::optional<std::vector<std::string>> addresses);
  protocol::ClusterPreferences preferences();
  // Whether cluster_status and get_cluster_config (which every connect sends) are answered;
  // off unless a test asks, so other tests see only the events they push.
  void set_answers_status(bool on);
  // Sends the cluster status unasked once a link has authenticated, `delay` later and
  // after an `error` message (as nodes push other messages first); none: never.
  void set_status_after_auth(std::optional<std::chrono::milliseconds> delay);
  // What to send once a link has authenticated: (delay, text) pairs.
  std::vector<std::pair<std::chrono::milliseconds, std::string>> after_auth();

 private:
  struct Answers;
  std::mutex mu_;
  protocol::ClusterInfo status_;
  protocol::server::ClusterConfig config_;
  protocol::ClusterPreferences preferences_;
  SimPairingSecretReply pairing_;
  std::optional<std::vector<std::string>> local_addresses_;
  bool answers_status_ = false;
  std::optional<std::chrono::milliseconds> status_after_auth_;
};

}  // namespace marnox::testsupport
