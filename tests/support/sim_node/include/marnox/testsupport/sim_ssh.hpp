#pragma once
// The simulated node's SSH connections, credential vault and feature flags: its answers to
// the SSH requests and to set_cluster_feature_config of an authenticated link, and the
// feature_flags message it sends unasked. Answers are built from the protocol's records and
// written in object form, or on demand in the array form with number tags, as some nodes do.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/features.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/ssh.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// The secrets one request carried beside its record (the node keeps them; the client must
// not). Keys as in the request: "password", "passphrase", "private_key", "secret".
struct SimSshSecrets {
  std::string type;
  std::map<std::string, std::string> values;
};

class SimSsh {
 public:
  // `node_id` is the text every answer names (requests with a node id get theirs back).
  explicit SimSsh(std::string node_id = "sim-node");

  // Answers one request of an authenticated link. False when `type` is none of this
  // domain's requests; otherwise `out` holds the frames to send, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds ---------------------------------------------------------------------
  std::vector<protocol::SshConnection> connections();
  std::vector<protocol::SshCredential> credentials();
  void add(protocol::SshConnection c);
  void add(protocol::SshCredential c);
  std::vector<SimSshSecrets> secrets_received();
  protocol::ClusterFeatureConfig cluster();
  void set_flags(std::vector<protocol::ResolvedFeature> flags);

  // ---- knobs ---------------------------------------------------------------------------------------
  // connect_ssh answers ssh_connect_failed with this reason and detail (and the host key
  // when given) instead of ssh_connected.
  struct ConnectFailure {
    protocol::SshFailureReason reason{};
    std::string detail;
    std::optional<std::string> public_key;
    std::optional<std::string> fingerprint;
  };
  void set_connect_failure(std::optional<ConnectFailure> f);
  // From now on answers are written as arrays, tag first, and every "method" and "state"
  // tag as its variant index.
  void set_array_form(bool on);

  // ---- messages the node sends unasked (push their text) ---------------------------------------
  std::string feature_flags_text();
  // A message in the form currently chosen.
  std::string text_of(const protocol::ServerMessage& m);

 private:
  struct Answers;
  void resolve_flags();  // under mu_
  std::string node_of(const boost::json::object& request) const;
  std::mutex mu_;
  std::string node_id_;
  std::vector<protocol::SshConnection> connections_;
  std::vector<protocol::SshCredential> credentials_;
  std::vector<SimSshSecrets> secrets_;
  std::optional<ConnectFailure> connect_failure_;
  bool array_form_ = false;
  std::vector<protocol::ResolvedFeature> flags_;
  protocol::ClusterFeatureConfig cluster_;
};

}  // namespace marnox::testsupport
