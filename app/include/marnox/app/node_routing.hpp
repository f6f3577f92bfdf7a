#pragma once
// Where each node message goes: one row per message type, in its domain's routes() table
// (app/src/ws/routes/<domain>.cpp, declared in domains.hpp), joined here by the message's
// place in the catalogue. A message without a row follows the standard rule (event
// "kolm:<tag in kebab case>", the message's fields as payload). Adding the messages of a
// new area is adding rows to its own table.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "marnox/app/link_context.hpp"
#include "marnox/app/task.hpp"
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::app::ws {

enum class RouteKind {
  Rule,         // the standard rule, under `event` when one is given
  Binary,       // the rule, with the bytes of `data` as Base64 text under `data_base64`
  Whole,        // the whole message in its own JSON form, "type" first, under `event`
  RecordAlone,  // the record in the message's field `field`, unwrapped, under `event`
  ActionAck,    // the rule under "kolm:cluster-action-ack", plus `action` = `extra`
  Unrouted,     // a debug line, no event
  Silent,       // neither a log line nor an event
  Custom,       // `custom` does everything
};

// Runs a row that touches state, reply slots or more than one event: calls the body the row
// was made with, giving it the message as its own type. Runs on the reader.
using CustomThunk = Task<void> (*)(const LinkContext& link, protocol::ServerMessage& msg);

struct RouteRow {
  std::size_t variant = 0;  // the message type's place in ServerMessage
  RouteKind kind = RouteKind::Rule;
  std::string_view event = {};
  std::string_view field = {};
  std::string_view extra = {};
  CustomThunk custom = nullptr;
  // A custom row whose body is followed by the standard rule (under `event` when given).
  bool rule_after = false;

  RouteRow then_rule(std::string_view rule_event = {}) const {
    RouteRow r = *this;
    r.rule_after = true;
    r.event = rule_event;
    return r;
  }
};

// The tag of the message type a row routes.
std::string_view tag_of(const RouteRow& row);

// Every row of every domain.
std::span<const RouteRow> routing_table();

// The row for a tag, or none (the standard rule applies).
const RouteRow* find_route(std::string_view tag);

// The row for a decoded message, looked up by its type.
const RouteRow* route_of(const protocol::ServerMessage& msg);

// The event a message would be emitted under, or none when its row raises no event or
// chooses its event at run time.
std::optional<std::string> event_name_of(const RouteRow* row, std::string_view tag);

}  // namespace marnox::app::ws
