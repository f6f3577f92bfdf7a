#pragma once
// The simulated node's Azure DevOps accounts: the accounts it hosts, the credential state of
// each, and its answer to each Azure DevOps request of an authenticated link: the accounts
// list, the credential state, a small made-up snapshot, the pull-request, build and
// work-item details, a build log, and an action result that echoes the request id. No
// service stands behind it and no az sign-in runs: the answers are built from what the
// request named. On demand it answers with azure_devops_error or not at all, and writes
// its answers in the array form. Every request it took, and every token, is kept for the
// test to look at.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/azure_devops.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimAzureDevops {
 public:
  // Answers one request. False when `type` is none of this domain's requests; otherwise
  // `out` holds the answer frames (none while silent).
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -------------------------------------------------------------------
  std::vector<protocol::AzureDevopsAccountConfig> accounts();
  void add(protocol::AzureDevopsAccountConfig account);
  // The tokens set_azure_devops_token carried, in arrival order.
  std::vector<std::string> tokens();

  // ---- knobs -----------------------------------------------------------------------------------
  // Every request is answered with azure_devops_error carrying this text, with the request's
  // account and request id where it names them (none: the regular answers).
  void set_error(std::optional<std::string> message);
  // Requests are taken (and kept) but not answered.
  void set_silent(bool silent);
  // From now on messages are written as arrays: the tag first, every record by position.
  void set_array_form(bool on);

  // Every request taken, as the client sent it, in arrival order.
  std::vector<boost::json::object> requests();

  // ---- messages the node sends unasked (push their text) ---------------------------------------
  // A message in the form currently chosen.
  std::string text_of(const protocol::ServerMessage& m);
  // The snapshot this node reports for an account.
  static protocol::AzureDevopsSnapshot snapshot_of(const protocol::Uuid& account, bool fast);

 private:
  struct Answers;

  std::mutex mu_;
  std::vector<protocol::AzureDevopsAccountConfig> accounts_;
  std::vector<std::string> tokens_;
  std::optional<std::string> error_;
  bool silent_ = false;
  bool array_form_ = false;
  std::vector<boost::json::object> requests_;
};

}  // namespace marnox::testsupport
