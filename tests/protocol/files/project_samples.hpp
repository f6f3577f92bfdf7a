#pragma once
// Two projects used across the project tests: one with only the required fields, one with
// every field set, and their texts in the link's declaration order.
#include <string>

#include "message_rows.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::protocol::rows {

inline Project minimal_project() {
  Project p;
  p.id = kProject;
  p.name = "m";
  p.working_dir = "/m";
  p.created_at = at("2026-03-01T10:00:00Z");
  return p;
}

inline Project full_project() {
  Project p = minimal_project();
  p.name = "demo";
  p.description = "d";
  p.working_dir = "/srv/demo";
  p.last_active = at("2026-03-02T08:30:00.5Z");
  p.updated_at = at("2026-03-02T09:00:00.000001Z");
  p.node_id = kNode;
  p.run_as_users = {{"*", "deploy"}, {kNodeText, "root"}};
  p.default_shell = "/bin/zsh";
  return p;
}

inline const std::string kMinimalProjectText =
    R"({"id":"$P","name":"m","description":null,"working_dir":"/m","created_at":"2026-03-01T10:00:00Z",)"
    R"("last_active":null,"updated_at":"1970-01-01T00:00:00Z","node_id":null})";

inline const std::string kFullProjectText =
    R"({"id":"$P","name":"demo","description":"d","working_dir":"/srv/demo",)"
    R"("created_at":"2026-03-01T10:00:00Z","last_active":"2026-03-02T08:30:00.500Z",)"
    R"("updated_at":"2026-03-02T09:00:00.000001Z","node_id":"$N",)"
    R"("run_as_users":{"*":"deploy","$N":"root"},"default_shell":"/bin/zsh"})";

}  // namespace marnox::protocol::rows
