// The simulated node's side of the cluster requests.
#include "marnox/testsupport/sim_cluster.hpp"

#include <thread>

#include <boost/json/serialize.hpp>

#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "sim_locked.hpp"

namespace marnox::testsupport {

namespace json = boost::json;
namespace server = protocol::server;

namespace {

SimFrame text(const protocol::ServerMessage& m) { return {false, protocol::server_message_text(m)}; }

}  // namespace

SimCluster::SimCluster() {
  status_.node_id = protocol::Uuid::parse("5d0c7d2e-1b7a-4c1e-9f3a-2a8b9c0d1e2f").value();
  status_.display_name = "sim";
  status_.version = "1.15.6";
  config_.node_id = status_.node_id.to_string();
  config_.peer_port = 9179;
  config_.identity = std::string(64, 'a');
  local_addresses_ = std::vector<std::string>{"10.0.0.5", "192.168.1.20"};
}

void SimCluster::set_status(protocol::ClusterInfo info) { sim::locked_set(mu_, status_, std::move(info)); }
void SimCluster::set_config(server::ClusterConfig config) { sim::locked_set(mu_, config_, std::move(config)); }
void SimCluster::set_pairing_reply(SimPairingSecretReply reply) { sim::locked_set(mu_, pairing_, std::move(reply)); }
void SimCluster::set_local_addresses(std::optional<std::vector<std::string>> addresses) { sim::locked_set(mu_, local_addresses_, std::move(addresses)); }
void SimCluster::set_answers_status(bool on) { sim::locked_set(mu_, answers_status_, on); }
void SimCluster::set_status_after_auth(std::optional<std::chrono::milliseconds> delay) { sim::locked_set(mu_, status_after_auth_, delay); }
std::vector<std::pair<std::chrono::milliseconds, std::string>> SimCluster::after_auth() {
  std::lock_guard lk(mu_);
  if (!status_after_auth_) return {};
  return {{*status_after_auth_, text(server::Error{"not in cluster mode yet"}).payload},
          {*status_after_auth_, text(server::ClusterStatus{status_}).payload}};
}
protocol::ClusterPreferences SimCluster::preferences() { return sim::locked_copy(mu_, preferences_); }

bool SimCluster::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  if (type == "cluster_status") {
    std::lock_guard lk(mu_);
    if (answers_status_) out.push_back(text(server::ClusterStatus{status_}));
    return true;
  }
  if (type == "get_cluster_config") {
    std::lock_guard lk(mu_);
    if (answers_status_) out.push_back(text(config_));
    return true;
  }
  if (type == "get_cluster_preferences") {
    std::lock_guard lk(mu_);
    out.push_back(text(server::ClusterPreferences{preferences_}));
    return true;
  }
  if (type == "set_cluster_preferences") {
    if (const auto* p = request.if_contains("preferences")) {
      auto prefs = protocol::from_json_value<protocol::ClusterPreferences>(*p);
      std::lock_guard lk(mu_);
      if (prefs) preferences_ = std::move(*prefs);
    }
    return true;
  }
  if (type == "get_local_addresses") {
    std::lock_guard lk(mu_);
    if (local_addresses_) out.push_back(text(server::LocalAddresses{*local_addresses_}));
    return true;
  }
  if (type == "set_pairing_secret") {
    SimPairingSecretReply reply;
    {
      std::lock_guard lk(mu_);
      reply = pairing_;
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    if (reply.mode == SimPairingSecretReply::Mode::Silence) return true;
    if (reply.mode == SimPairingSecretReply::Mode::Error) {
      out.push_back(text(server::Error{reply.error_text}));
      return true;
    }
    server::PairingSecretSet m;
    std::string mode;
    if (const auto* r = request.if_contains("request"); r && r->is_object())
      if (const auto* md = r->as_object().if_contains("mode"); md && md->is_string()) mode = md->as_string();
    if (mode == "clear") {
      m.status.state = protocol::PairingState::None;
    } else {
      m.code = reply.code;
      m.link = reply.link;
      m.status.state = protocol::PairingState::Active;
      m.status.kind = mode == "custom" ? protocol::PairingKind::Custom : protocol::PairingKind::Generated;
      m.status.created_at = 1767323045;
    }
    out.push_back(text(m));
    return true;
  }
  // Requests the node takes without answering at once.
  for (const char* t : {"trigger_sync", "remove_node", "rename_node", "update_node_defaults", "update_node_commands",
                        "update_cluster_config", "adopt_node", "trust_peer_identity", "sign_node_claim"})
    if (type == t) return true;
  return false;
}

}  // namespace marnox::testsupport
