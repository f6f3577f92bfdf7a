#pragma once
// The simulated node's agent documents, assets and variables: the library it keeps, the
// render context, users and providers it reports, and its answer to each agent request of
// an authenticated link (the pairing of requests and answers a real node follows). It never
// touches a file system or acts as an account: what it "writes" or "prunes" is only
// reported back, and every request it took is kept for the test to look at.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/agents.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {


class SimAgents {
 public:
  SimAgents();

  // Answers one agent request. False when `type` is no agent request; otherwise `out`
  // holds the answer frames (none while silent).
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds ------------------------------------------------------------------
  std::vector<protocol::AgentDocRecord> docs();
  std::vector<protocol::AgentAssetRecord> assets();
  protocol::AgentVarsRecord vars();
  void set_docs(std::vector<protocol::AgentDocRecord> docs);
  void set_assets(std::vector<protocol::AgentAssetRecord> assets);
  void set_vars(protocol::AgentVarsRecord vars);
  void set_users(std::vector<protocol::AgentTargetUser> users);
  void set_providers(std::vector<protocol::AgentProviderInfo> providers);
  // What discovery finds and what pruning names.
  void set_discovered_files(std::vector<protocol::DiscoveredAgentFile> files);
  void set_discovered_assets(std::vector<protocol::DiscoveredAgentAsset> assets);
  void set_prunable(std::vector<std::string> files);
  // The context answers carry; `user` and `home` follow the request's user.
  protocol::AgentRenderContext context_for(const std::string& user);

  // ---- knobs ---------------------------------------------------------------------------------------
  // Every document request is answered with agent_doc_error, every asset request with
  // agent_asset_error, carrying this text (none: the regular answers).
  void set_error(std::optional<std::string> message);
  // Agent requests are taken (and kept) but not answered.
  void set_silent(bool silent);

  // Every agent request taken, as the client sent it, in arrival order.
  std::vector<boost::json::object> requests();

  // The node's own name for itself in answers that name no node of the request.
  static constexpr const char* kNodeName = "node-1";
  static constexpr const char* kDefaultUser = "dev";

 private:
  struct Answers;
  std::mutex mu_;
  std::vector<protocol::AgentDocRecord> docs_;
  std::vector<protocol::AgentAssetRecord> assets_;
  protocol::AgentVarsRecord vars_;
  std::vector<protocol::AgentTargetUser> users_;
  std::vector<protocol::AgentProviderInfo> providers_;
  std::vector<protocol::DiscoveredAgentFile> discovered_files_;
  std::vector<protocol::DiscoveredAgentAsset> discovered_assets_;
  std::vector<std::string> prunable_;
  std::optional<std::string> error_;
  bool silent_ = false;
  std::vector<boost::json::object> requests_;
};

}  // namespace marnox::testsupport
