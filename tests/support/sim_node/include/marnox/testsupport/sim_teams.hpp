#pragma once
// The simulated node's agent teams: the teams it keeps with their chat, its model
// catalogue, its answers to the team requests of an authenticated link, and the messages
// it sends unasked. It records the ids it receives and trusts none of them: a relay from
// a session that is no member of the team is refused, an unknown team gets an `error`.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/teams.hpp"
#include "marnox/testsupport/sim_records.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// How the answers are written.
struct SimTeamForm {
  bool array = false;        // each answer as ["tag", field values in order...]
  bool number_tags = false;  // agents tagged by their variant index instead of the text
};

class SimTeams {
 public:
  SimTeams();

  // Answers one request of an authenticated link. False when `type` is no team request;
  // otherwise `out` holds the frames to send on that link, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -------------------------------------------------------------------
  std::vector<protocol::Team> teams();
  std::optional<protocol::Team> team(const protocol::Uuid& id);
  std::vector<protocol::TeamChatMessage> messages(const protocol::Uuid& team);
  // Adds or replaces a team without telling the client.
  void add(protocol::Team team);
  // A team with the required members set: active, now, a fresh leader session id.
  static protocol::Team make(std::string name);
  // Every id a request carried, by key, in arrival order (team_id, from_session_id, ...).
  std::vector<std::string> ids_received(const std::string& key);

  // ---- knobs -----------------------------------------------------------------------------------
  void set_form(SimTeamForm form);
  void set_models(std::vector<protocol::ModelInfo> models, std::optional<std::string> error = std::nullopt);
  // Members that a relayed message cannot reach (listed as undelivered).
  void set_unreachable(std::set<protocol::Uuid> sessions);

  // ---- messages sent unasked, built from the teams held -------------------------------------------
  protocol::ServerMessage worker_result(const protocol::Uuid& team, const protocol::Uuid& worker,
                                        std::optional<bool> success, std::optional<std::string> result,
                                        protocol::WorkerReportSource via);  // records the result
  protocol::ServerMessage updated(const protocol::Uuid& team);
  protocol::ServerMessage deleted(const protocol::Uuid& team);  // removes it
  protocol::ServerMessage roster(const protocol::Uuid& team);
  // The text of a message as this node writes it under the current form.
  std::string text_of(const protocol::ServerMessage& m);

 private:
  std::string write(const protocol::ServerMessage& m, const SimTeamForm& form);
  struct Answers;

  SimRecords<protocol::Team, protocol::TeamChatMessage> teams_;  // entries: each team's chat
  // The rest, guarded by the store's lock.
  std::map<std::string, std::vector<std::string>> ids_;
  std::vector<protocol::ModelInfo> models_;
  std::optional<std::string> models_error_;
  std::set<protocol::Uuid> unreachable_;
  SimTeamForm form_;
};

}  // namespace marnox::testsupport
