#pragma once
// What the link's reader does with each node message it decoded: the routes' events, the
// standard rule's payload, and the client-update module's hooks for streamed artefacts.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "marnox/app/artifact_chunk_outcome.hpp"
#include "marnox/app/link_context.hpp"
#include "marnox/app/task.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::app::ws {

// Handles one decoded message: events, cached session state and reply slots. Never fails.
// `frame_bytes`, the size of the message's text, sizes the payload the standard rule writes
// (about as long as the text), so a large list's payload is written without regrowing.
Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg, std::size_t frame_bytes = 0);
// The same with the message's text once decoded (the link's reader): the standard rule's
// payload is written into the text's memory, whose pages a large list's text has already
// touched, where a string of its own would take fresh ones (each page a fault).
Task<void> dispatch_event(const LinkContext& link, protocol::ServerMessage msg, std::string spent_text);

// "kolm:" and the tag with "_" replaced by "-".
std::string rule_event_name(std::string_view tag);

// Serialises an object with its keys in lexicographic order.
std::string sorted_json(const boost::json::object& object);

// The client-update module's side of streamed artefact chunks. Until it registers itself,
// no verified download is pending, so every chunk is "ignored".
using ArtifactIgnored = client_artifacts::NotPending;
using ArtifactProgress = client_artifacts::Progress;
using ArtifactComplete = client_artifacts::Complete;
using ArtifactFailed = client_artifacts::Failed;
using ArtifactOutcome = client_artifacts::ChunkOutcome;
struct ArtifactHooks {
  std::function<Task<ArtifactOutcome>(std::shared_ptr<AppState>, const protocol::server::ClientArtifactChunk&)>
      receive_chunk;
  std::function<Task<void>(std::shared_ptr<AppState>, protocol::ClientArtifactKind, const std::string& platform)>
      abandon_pending;
};
// Registers the hooks (at start-up, before any link exists).
void set_artifact_hooks(ArtifactHooks hooks);

}  // namespace marnox::app::ws
