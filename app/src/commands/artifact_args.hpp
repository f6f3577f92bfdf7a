#pragma once
// Private to the command sources (app/src/commands): the arguments of the commands that
// stage, fetch or install one offered installer of this client (node_updates.cpp,
// client_update.cpp), the artefact as the node described it.
#include "marnox/app/command_rows.hpp"
#include "marnox/protocol/updates.hpp"

namespace marnox::app::client_artifacts {

struct ArtifactArgs {
  protocol::ClientArtifactInfo artifact;
};
MARNOX_RECORD(ArtifactArgs, "ArtifactArgs", field<&ArtifactArgs::artifact>());

}  // namespace marnox::app::client_artifacts
