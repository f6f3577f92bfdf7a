// The routes of the notes vault and its settings. A file's bytes reach the page as Base64
// text under `data_base64`; a node's notes settings reach it as the record's own keys with
// `node_id` beside them. Every other answer goes by the standard rule.
#include <boost/asio/awaitable.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/notes_settings.hpp"
#include "route_rows.hpp"

namespace marnox::app::ws::routes {
namespace {

namespace server = protocol::server;

// Runs on the link's reader.
Task<void> notes_settings(const LinkContext& link, const server::NotesSettings& m) {
  boost::json::value v = protocol::to_json_value(m.settings);
  if (!v.is_object()) {
    app_log::warn(kLogTarget, "event: failed to serialize notes settings",
                  {{"error", "not an object"}, {"node_id", m.node_id.value_or("")}});
    co_return;
  }
  auto& o = v.as_object();
  if (m.node_id) o["node_id"] = *m.node_id;
  else o["node_id"] = nullptr;
  emit_object(link, "kolm:notes-settings", o);
  co_return;
}

}  // namespace
}  // namespace marnox::app::ws::routes

namespace marnox::app::notes {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      binary_as<server::NoteBinary>("kolm:note-binary"),
      route<&notes_settings>(),
  };
  return rows;
}

}  // namespace marnox::app::notes
