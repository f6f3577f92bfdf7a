#pragma once
// The project the files tests put on their simulated node, and its id.
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {

inline constexpr const char* kProjectText = marnox::testsupport::kProjectId;
inline const protocol::Uuid kProject = protocol::Uuid::parse(kProjectText).value();

inline protocol::Project demo_project() {
  protocol::Project p;
  p.id = kProject;
  p.name = "demo";
  p.working_dir = "/srv/demo";
  p.created_at = protocol::UtcTime::parse_rfc3339("2026-03-01T10:00:00Z").value();
  return p;
}

}  // namespace marnox::files_test
