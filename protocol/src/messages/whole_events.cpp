#include "marnox/protocol/messages/whole_events.hpp"

#include <algorithm>

namespace marnox::protocol {

std::optional<std::string_view> whole_message_event(std::string_view tag) {
  const auto it = std::find_if(kWholeMessageEvents.begin(), kWholeMessageEvents.end(),
                               [&](const WholeMessageEvent& e) { return e.tag == tag; });
  if (it == kWholeMessageEvents.end()) return std::nullopt;
  return it->event;
}

std::optional<std::string_view> whole_message_event(const ServerMessage& msg) {
  return whole_message_event(server_message_tag(msg));
}

}  // namespace marnox::protocol
