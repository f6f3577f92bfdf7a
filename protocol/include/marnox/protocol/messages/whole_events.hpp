#pragma once
// The plugin messages reach the user interface whole: the JSON text of the entire message,
// "type" member included, as written by server_message_text(), under an event name of
// their own. No other message travels this way.
#include <array>
#include <optional>
#include <string_view>

#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {

struct WholeMessageEvent {
  std::string_view tag;    // the message's "type"
  std::string_view event;  // the user-interface event that carries it
};

// "kolm:" and the tag in kebab case, except `plugin_view_rendered`, whose event is the
// shorter "kolm:plugin-view".
inline constexpr std::array<WholeMessageEvent, 9> kWholeMessageEvents{{
    {"plugins", "kolm:plugins"},
    {"plugin_inspected", "kolm:plugin-inspected"},
    {"plugin_saved", "kolm:plugin-saved"},
    {"plugin_removed", "kolm:plugin-removed"},
    {"plugin_status", "kolm:plugin-status"},
    {"plugin_log", "kolm:plugin-log"},
    {"plugin_view_rendered", "kolm:plugin-view"},
    {"plugin_command_finished", "kolm:plugin-command-finished"},
    {"plugin_error", "kolm:plugin-error"},
}};

// The event name under which a message with this tag is handed over whole, or none for
// every message that is not.
std::optional<std::string_view> whole_message_event(std::string_view tag);
std::optional<std::string_view> whole_message_event(const ServerMessage& msg);

}  // namespace marnox::protocol
