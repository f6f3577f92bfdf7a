#pragma once
// The simulated node's plugin registry: its answers to the nine plugin requests of an
// authenticated link, and the plugin messages it can send unasked. Nothing is fetched,
// installed or run: an inspection reports a manifest the test chose (or one made up from
// the source), a view renders the document the test set (or one that echoes the request),
// a command "finishes" with the result the test set. Answers are written in object form,
// or on demand as arrays with the tag first, and with the source and block tags as their
// variant numbers.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/plugins.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimPlugins {
 public:
  // `node_id` is the text every answer names when the request names no node.
  explicit SimPlugins(std::string node_id = "sim-node");

  // Answers one request of an authenticated link. False when `type` is none of this
  // domain's requests; otherwise `out` holds the frames to send, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -----------------------------------------------------------------------
  std::vector<protocol::PluginRecord> plugins();
  void add(protocol::PluginRecord r);
  void set_log(const std::string& plugin_id, std::string text);
  // The manifest (and commit) an inspection of any source reports.
  void set_inspection(protocol::PluginManifest manifest, std::optional<std::string> commit, std::string hash);
  // The reply a render or action of this view gets; without one the node echoes the request.
  void set_view_reply(const std::string& plugin_id, const std::string& view_id, protocol::PluginViewReply reply);
  // The outcome of running any command.
  void set_command_result(std::optional<std::int32_t> exit_code, std::string output,
                          std::optional<protocol::PluginToast> toast, std::optional<protocol::PluginSessionLaunch> launch);
  // Every request is answered with plugin_error carrying this text (and the plugin id the
  // request named), or, when `silent`, not at all.
  void set_failure(std::optional<std::string> message);
  void set_silent(bool silent);

  // ---- the form of the answers -----------------------------------------------------------------
  void set_array_form(bool on);   // arrays, tag first
  void set_number_tags(bool on);  // source "kind" and block "type" as variant numbers

  // ---- messages the node sends unasked (push their text) ---------------------------------------
  std::string plugins_text();
  std::string status_text(const std::string& node_id);
  // Any message in the form currently chosen.
  std::string text_of(const protocol::ServerMessage& m);

 private:
  struct Answers;
  std::string node_of(const boost::json::object& request) const;
  protocol::ServerMessage status_message(const std::string& node_id);  // under mu_
  std::mutex mu_;
  std::string node_id_;
  std::vector<protocol::PluginRecord> plugins_;
  std::map<std::string, std::string> logs_;
  std::optional<protocol::PluginManifest> manifest_;
  std::optional<std::string> commit_;
  std::string hash_ = "sim-manifest-hash";
  std::map<std::pair<std::string, std::string>, protocol::PluginViewReply> views_;
  std::optional<std::int32_t> exit_code_ = 0;
  std::string output_ = "ok";
  std::optional<protocol::PluginToast> toast_;
  std::optional<protocol::PluginSessionLaunch> launch_;
  std::optional<std::string> failure_;
  bool silent_ = false;
  bool array_form_ = false;
  bool number_tags_ = false;
};

}  // namespace marnox::testsupport
