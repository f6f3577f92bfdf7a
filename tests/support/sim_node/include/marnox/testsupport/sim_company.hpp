#pragma once
// The simulated node's company workspaces: the configurations it hosts, the repository token
// state of each, and its answer to each company request of an authenticated link. It lists
// its companies after a save or a delete, answers a refresh with a fresh snapshot, echoes
// every request id in its action results and errors, and can answer with every record in
// its array form instead. No repository, agent or dispatcher exists behind it: the items,
// runs, documents and usage it reports are fixed. Every request it took is kept for the
// test to look at; a token is kept only as "set".
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/company.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimCompany {
 public:
  SimCompany();

  // Answers one company request. False when `type` is none; otherwise `out` holds the
  // answer frames (none while silent).
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds ---------------------------------------------------------------------
  std::vector<protocol::CompanyConfig> companies();
  void set_companies(std::vector<protocol::CompanyConfig> companies);
  // Whether a token was handed over for the company, and how many times.
  int tokens_set(const protocol::Uuid& company);
  std::optional<bool> paused(const protocol::Uuid& company);

  // The answers it gives, for tests that push one unasked (SimNode::push_text) or compare.
  protocol::ServerMessage snapshot_message(const protocol::Uuid& company);
  protocol::ServerMessage thread_message(const protocol::Uuid& company, std::uint64_t number);
  protocol::ServerMessage docs_message(const protocol::Uuid& company);
  protocol::ServerMessage usage_message(const protocol::Uuid& company);
  // The message's text as the node sends it (object form, or the array form when set).
  std::string text_of(const protocol::ServerMessage& m);

  // ---- knobs -----------------------------------------------------------------------------------------
  // Every message and every record inside it as an array of its values, tag first.
  void set_array_form(bool on);
  // Every request is answered with company_error carrying this text, with the company id
  // and request id the request had (none: the regular answers).
  void set_error(std::optional<std::string> message);
  // Requests are taken (and kept) but not answered.
  void set_silent(bool silent);

  // Every request taken, as the client sent it, in arrival order.
  std::vector<boost::json::object> requests();

  static constexpr const char* kCompanyId = "c0ffee00-1111-4222-8333-444455556666";
  static constexpr const char* kBotLogin = "acme-bot";

 private:
  struct Answers;
  const protocol::CompanyConfig* find(const protocol::Uuid& id) const;
  protocol::ServerMessage error(const boost::json::object& request, std::string message) const;
  protocol::server::CompanyActionResult result(const boost::json::object& request, std::optional<std::uint64_t> number,
                                               std::string message) const;
  std::string text_locked(const protocol::ServerMessage& m) const;

  std::mutex mu_;
  std::vector<protocol::CompanyConfig> companies_;
  std::map<std::string, int> tokens_;
  std::map<std::string, bool> paused_;
  std::uint64_t next_thread_ = 100;
  bool array_form_ = false;
  std::optional<std::string> error_;
  bool silent_ = false;
  std::vector<boost::json::object> requests_;
};

}  // namespace marnox::testsupport
