// The routing table of node messages: every domain's rows, joined by message type.
#include "marnox/app/node_routing.hpp"

#include <vector>

#include <boost/asio/awaitable.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/domains.hpp"
#include "routes/route_rows.hpp"

namespace marnox::app::ws {

namespace {

using K = RouteKind;

// The tags of ServerMessage's alternatives, by place.
const std::vector<std::string_view>& variant_tags() {
  static const std::vector<std::string_view> tags(std::begin(protocol::kServerMessageTags),
                                                  std::end(protocol::kServerMessageTags));
  return tags;
}

Task<void> unknown(const LinkContext&, const protocol::server::Unknown&) {
  app_log::debug(kLogTarget, "ignoring unknown ServerMessage variant");
  co_return;
}

struct Index {
  std::vector<RouteRow> rows;               // every domain's rows
  std::vector<const RouteRow*> by_variant;  // nullptr: the standard rule
};

const Index& index() {
  static const Index idx = [] {
    Index i;
    // Each domain's rows in the order its file gives (app/domains/<domain>.cmake).
#define MARNOX_ROUTES_(domain) app::domain::routes(),
    for (auto table : {MARNOX_ROUTE_DOMAINS(MARNOX_ROUTES_)})
#undef MARNOX_ROUTES_
      i.rows.insert(i.rows.end(), table.begin(), table.end());
    i.rows.push_back(routes::route<&unknown>());
    const auto& tags = variant_tags();
    i.by_variant.assign(tags.size(), nullptr);
    // The first row of a type is its row; the table test refuses a second one.
    for (std::size_t r = 0; r < i.rows.size(); ++r) {
      const RouteRow& row = i.rows[r];
      if (row.variant < tags.size() && !i.by_variant[row.variant]) i.by_variant[row.variant] = &row;
    }
    return i;
  }();
  return idx;
}

}  // namespace

std::string_view tag_of(const RouteRow& row) {
  const auto& tags = variant_tags();
  return row.variant < tags.size() ? tags[row.variant] : std::string_view();
}

std::span<const RouteRow> routing_table() { return index().rows; }

// A scan of the tags: only the table's checks look a row up by its tag; a message finds its
// row by its type (route_of).
const RouteRow* find_route(std::string_view tag) {
  const auto& tags = variant_tags();
  for (std::size_t v = 0; v < tags.size(); ++v)
    if (tags[v] == tag) return index().by_variant[v];
  return nullptr;
}

const RouteRow* route_of(const protocol::ServerMessage& msg) { return index().by_variant[message_index(msg)]; }

std::optional<std::string> event_name_of(const RouteRow* row, std::string_view tag) {
  if (!row) return rule_event_name(tag);
  switch (row->kind) {
    case K::Rule:
    case K::Binary:
      return row->event.empty() ? rule_event_name(tag) : std::string(row->event);
    case K::Whole:
    case K::RecordAlone:
    case K::ActionAck:
      return std::string(row->event);
    case K::Unrouted:
    case K::Silent:
      return std::nullopt;
    case K::Custom:
      if (row->rule_after) return row->event.empty() ? rule_event_name(tag) : std::string(row->event);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace marnox::app::ws
