#include "marnox/testsupport/sim_assistant.hpp"
#include "sim_answer.hpp"
#include "sim_locked.hpp"
#include "sim_request.hpp"

#include <array>

namespace marnox::testsupport {

using namespace sim::names;

namespace {

// Proposed actions are numbered from 1, in the last bytes of their ids.
protocol::Uuid action_id(std::uint32_t n) {
  std::array<std::uint8_t, 16> b{0xa5, 0x51, 0x57, 0xa7, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00};
  b[12] = static_cast<std::uint8_t>(n >> 24);
  b[13] = static_cast<std::uint8_t>(n >> 16);
  b[14] = static_cast<std::uint8_t>(n >> 8);
  b[15] = static_cast<std::uint8_t>(n);
  return protocol::Uuid::from_bytes(b.data());
}

}  // namespace

SimAssistant::SimAssistant()
    : servers_{{"filesystem", protocol::McpServerScope::User, "stdio", "npx @mcp/filesystem"},
               {"tracker", protocol::McpServerScope::Project, "http", "https://mcp.example.invalid/tracker"}} {}

protocol::OpenRouterSettings SimAssistant::settings() {
  if (api_key_) return {true, protocol::OpenRouterApiKeySource::Config};
  if (environment_key_) return {true, protocol::OpenRouterApiKeySource::Environment};
  return {false, std::nullopt};
}

// One request's answer, under the domain's mutex. A node told to stay silent still takes
// what a request changes.
struct SimAssistant::Answers : sim::Reply {
  SimAssistant& d;

  void undecoded(std::string_view type, const protocol::DecodeError& e) {
    if (!d.silent_) send(sim::unreadable(type, e));
  }
  void settings_answer() {
    if (d.silent_) return;
    if (d.failure_) send(server::OpenRouterSettingsError{*d.failure_});
    else send(server::OpenRouterSettings{d.settings()});
  }

  void list_mcp_servers(const client::ListMcpServers&) {
    if (!d.silent_ && !d.failure_) send(server::McpServerList{d.servers_});
  }
  void propose_assistant_action(const client::ProposeAssistantAction& m) {
    if (d.silent_) return;
    server::AssistantActionProposed r;
    r.chat_id = m.chat_id;
    r.action_id = action_id(++d.proposed_);
    send(std::move(r));
  }
  void get_open_router_settings(const client::GetOpenRouterSettings&) { settings_answer(); }
  void set_open_router_settings(const client::SetOpenRouterSettings& m) {
    // A text stores the key; null or an empty text clears it.
    if (!d.failure_) {
      if (m.api_key && !m.api_key->empty()) d.api_key_ = *m.api_key;
      else d.api_key_.reset();
    }
    settings_answer();
  }
};

bool SimAssistant::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_mcp_servers>(),
      sim::answer<&Answers::get_open_router_settings>(),
      sim::answer<&Answers::set_open_router_settings>(),
      sim::answer<&Answers::propose_assistant_action>(),
  };
  if (!kRows.takes(type)) return false;
  Answers a{{}, *this};
  {
    std::lock_guard lk(mu_);
    ++handled_;
    kRows.answer(a, type, request);
  }
  if (a.reply) out.push_back(SimFrame{false, text_of(*a.reply)});
  return true;
}

void SimAssistant::set_servers(std::vector<protocol::McpServerInfo> servers) { sim::locked_set(mu_, servers_, std::move(servers)); }
std::optional<std::string> SimAssistant::api_key() { return sim::locked_copy(mu_, api_key_); }
std::size_t SimAssistant::handled() { return sim::locked_copy(mu_, handled_); }
void SimAssistant::set_environment_key(bool present) { sim::locked_set(mu_, environment_key_, present); }
void SimAssistant::set_failure(std::optional<std::string> message) { sim::locked_set(mu_, failure_, std::move(message)); }
void SimAssistant::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
void SimAssistant::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }

std::string SimAssistant::text_of(const ServerMessage& m) {
  return sim::written(m, sim::locked_copy(mu_, array_form_), sim::positional);
}

}  // namespace marnox::testsupport
