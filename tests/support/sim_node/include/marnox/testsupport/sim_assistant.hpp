#pragma once
// The simulated node's assistant side: its answers to the MCP server list and OpenRouter
// key requests of an authenticated link, and the assistant messages it can send unasked.
// No MCP server is looked for and no model provider is called: the list is the one the
// test set, and the key is only held, never written back. Answers are written in object
// form, or on demand as arrays (the tag first, nested records by position too).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimAssistant {
 public:
  SimAssistant();

  // Answers one request of an authenticated link. False when `type` is none of this
  // domain's requests; otherwise `out` holds the frames to send, in order. A resolved
  // action belongs to the chat it came from, so the chats side answers it.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -----------------------------------------------------------------------
  void set_servers(std::vector<protocol::McpServerInfo> servers);
  // The key the node was last given (none: no key, or cleared by null or an empty text).
  std::optional<std::string> api_key();
  // A key found in the node's environment, reported with the source "environment" while no
  // key was given.
  void set_environment_key(bool present);

  // How many of this domain's requests it has taken in (answered or not).
  std::size_t handled();

  // ---- how it answers ----------------------------------------------------------------------------
  // Key requests are answered with open_router_settings_error carrying this text; list
  // requests are then not answered.
  void set_failure(std::optional<std::string> message);
  void set_silent(bool silent);  // no request is answered
  void set_array_form(bool on);  // arrays, tag first

  // ---- messages the node sends unasked (push their text) ---------------------------------------
  std::string text_of(const protocol::ServerMessage& m);

 private:
  struct Answers;
  protocol::OpenRouterSettings settings();  // under mu_
  std::mutex mu_;
  std::vector<protocol::McpServerInfo> servers_;
  std::optional<std::string> api_key_;
  bool environment_key_ = false;
  std::optional<std::string> failure_;
  bool silent_ = false;
  bool array_form_ = false;
  std::uint32_t proposed_ = 0;
  std::size_t handled_ = 0;
};

}  // namespace marnox::testsupport
