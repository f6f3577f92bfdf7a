#pragma once
// The routing rows that touch shared state, reply slots or raise more than one event.
// Each runs on the reader task of the link the message came on.
#include "marnox/app/event_loop.hpp"

namespace marnox::app::ws::rows {

Task<void> attached(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> detached(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> session_killed(const LinkContext& link, protocol::ServerMessage& msg);  // and session_unknown
Task<void> session_lost(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> session_tags_updated(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> agent_idle(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> error(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> unsupported_request(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> client_notice(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> project_deleted(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> report_attachment_chunk(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> chunk_error(const LinkContext& link, protocol::ServerMessage& msg);  // all three kinds
Task<void> project_file_chunk(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> fs_chunk(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> daemon_update_ack(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> client_artifact_chunk(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> client_artifact_error(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> local_addresses(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> session_file_saved(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> session_file_error(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> app_log_request(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> frontend_diagnostics_request(const LinkContext& link, protocol::ServerMessage& msg);
Task<void> unknown(const LinkContext& link, protocol::ServerMessage& msg);

// Emits `msg` by the standard rule under its own event name.
void emit_by_rule(const LinkContext& link, const protocol::ServerMessage& msg);

}  // namespace marnox::app::ws::rows
