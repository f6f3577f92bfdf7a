#pragma once
// The simulated node's GitHub side: the accounts it hosts, their token states, snapshots,
// details, check logs and project links, and its answers to the sixteen GitHub requests of
// an authenticated link. Nothing talks to GitHub: a snapshot or detail is the one the test
// set, or a small one made up from the request; every action succeeds with a message that
// names its kind. A token is never echoed: the node reports only whether one is set. On
// demand it answers every request with github_error (worktree_error for a pull-request
// worktree) or not at all, and writes its answers as arrays with the tag first.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimGithub {
 public:
  // Answers one request of an authenticated link. False when `type` is none of this
  // domain's requests; otherwise `out` holds the frames to send, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -----------------------------------------------------------------------
  std::vector<protocol::GithubAccountConfig> accounts();
  void set_snapshot(protocol::GithubSnapshot snapshot);
  void set_pull_detail(protocol::GithubPullDetail detail);
  void set_issue_detail(protocol::GithubIssueDetail detail);
  void set_run_detail(protocol::GithubRunDetail detail);
  void set_check_log(std::string log, bool truncated);
  void set_project_repos(std::vector<protocol::ProjectRepo> projects);
  // The tokens the node was given, by account (what a test checks arrived unchanged).
  std::map<protocol::Uuid, std::string> tokens();

  // Every request is answered with github_error carrying this text (and the account and
  // request ids the request named), or, when `silent`, not at all.
  void set_failure(std::optional<std::string> message);
  void set_silent(bool silent);
  void set_array_form(bool on);  // arrays, tag first

  // ---- messages the node sends unasked (push their text) ---------------------------------------
  std::string accounts_text();
  // Any message in the form currently chosen.
  std::string text_of(const protocol::ServerMessage& m);

 private:
  struct Answers;
  std::mutex mu_;
  std::vector<protocol::GithubAccountConfig> accounts_;
  std::map<protocol::Uuid, std::string> tokens_;
  std::map<protocol::Uuid, protocol::GithubSnapshot> snapshots_;
  std::optional<protocol::GithubPullDetail> pull_;
  std::optional<protocol::GithubIssueDetail> issue_;
  std::optional<protocol::GithubRunDetail> run_;
  std::string log_ = "sim check log";
  bool log_truncated_ = false;
  std::vector<protocol::ProjectRepo> projects_;
  std::optional<std::string> failure_;
  bool silent_ = false;
  bool array_form_ = false;
};

}  // namespace marnox::testsupport
