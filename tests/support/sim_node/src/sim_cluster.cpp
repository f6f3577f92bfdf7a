// The simulated node's side of the cluster requests.
#include "marnox/testsupport/sim_cluster.hpp"

#include <thread>

#include <boost/json/serialize.hpp>

#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/ids.hpp"
#include "sim_answer.hpp"
#include "sim_locked.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

SimFrame text(const protocol::ServerMessage& m) { return {false, protocol::server_message_text(m)}; }

}  // namespace

SimCluster::SimCluster() {
  status_.node_id = protocol::Uuid::parse(marnox::testsupport::kSimNodeId).value();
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

// One request's answers.
struct SimCluster::Answers : sim::Frames {
  SimCluster& d;

  void cluster_status(const client::ClusterStatus&) {
    std::lock_guard lk(d.mu_);
    if (d.answers_status_) send(server::ClusterStatus{d.status_});
  }
  void get_cluster_config(const client::GetClusterConfig&) {
    std::lock_guard lk(d.mu_);
    if (d.answers_status_) send(d.config_);
  }
  void get_cluster_preferences(const client::GetClusterPreferences&) {
    std::lock_guard lk(d.mu_);
    send(server::ClusterPreferences{d.preferences_});
  }
  void set_cluster_preferences(const client::SetClusterPreferences& m) { sim::locked_set(d.mu_, d.preferences_, m.preferences); }
  void get_local_addresses(const client::GetLocalAddresses&) {
    std::lock_guard lk(d.mu_);
    if (d.local_addresses_) send(server::LocalAddresses{*d.local_addresses_});
  }
  // The secret's mode as the client wrote it picks the answer.
  void set_pairing_secret(const client::SetPairingSecret&, const json::object& raw) {
    const SimPairingSecretReply reply = sim::locked_copy(d.mu_, d.pairing_);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    if (reply.mode == SimPairingSecretReply::Mode::Silence) return;
    if (reply.mode == SimPairingSecretReply::Mode::Error) return error(reply.error_text);
    server::PairingSecretSet m;
    std::string mode;
    if (const auto* r = raw.if_contains("request"); r && r->is_object())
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
    send(m);
  }
  // Requests the node takes without answering at once.
  template <class M>
  void taken(const M&) {}
};

bool SimCluster::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  using A = Answers;
  static const sim::AnswerTable<A> kRows{
      sim::answer<&A::cluster_status>(),
      sim::answer<&A::get_cluster_config>(),
      sim::answer<&A::get_cluster_preferences>(),
      sim::answer<&A::set_cluster_preferences>(),
      sim::answer<&A::get_local_addresses>(),
      sim::answer<&A::set_pairing_secret>(),
      sim::answer<&A::taken<client::TriggerSync>>(),
      sim::answer<&A::taken<client::RemoveNode>>(),
      sim::answer<&A::taken<client::RenameNode>>(),
      sim::answer<&A::taken<client::UpdateNodeDefaults>>(),
      sim::answer<&A::taken<client::UpdateNodeCommands>>(),
      sim::answer<&A::taken<client::UpdateClusterConfig>>(),
      sim::answer<&A::taken<client::AdoptNode>>(),
      sim::answer<&A::taken<client::TrustPeerIdentity>>(),
      sim::answer<&A::taken<client::SignNodeClaim>>(),
  };
  Answers a{{out}, *this};
  return kRows.answer(a, type, request);
}

}  // namespace marnox::testsupport
