// Projects on the node: listing, and the changes that return only once the node confirmed
// them. One change of each kind waits at a time (the wire carries no request id): a newer
// one is sent at once and the one it displaces ends with "internal error: channel closed".
// An update or deletion waits for the confirmation that names its own project.
#include <atomic>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <string>

#include "files_rows.hpp"
#include "forward_row.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::app::files {
namespace {

namespace client = protocol::client;

std::atomic<std::int64_t> g_project_wait_ms{15000};

// Absent, or not a UUID: null. A node id is never refused here.
std::optional<std::string> node_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto u = protocol::Uuid::parse(*text);
  if (!u) return std::nullopt;
  return u->to_string();
}

// The node names no request in its answer; an update or deletion names its project (`key`).
Task<Status<>> send_and_await(std::string_view label, AppState& state, SingleSlot<Status<>>& slot,
                              protocol::ClientMessage message, std::optional<std::string> key) {
  auto exchange = ws::exchange(state, slot, std::move(message), project_wait(), std::move(key));
  auto r = co_await std::move(exchange);
  if (r) co_return std::move(*r);
  co_return unexpected(std::move(r.error()).say("internal error: channel closed",
                                                fmt::format("timed out waiting for project {}", label)));
}

// Not forwarding rows: each waits for the node's confirmation, and a node id goes out in
// its canonical form, or as null when it is not a UUID.
Task<Status<>> create_project(CallContext& ctx, const client::CreateProject& a) {
  client::CreateProject m = a;
  m.node_id = node_text(a.node_id);
  auto task = send_and_await("creation", *ctx.state, ctx.state->room<Replies>().project_create,
                             std::move(m), std::nullopt);
  co_return co_await std::move(task);
}

Task<Status<>> update_project(CallContext& ctx, const client::UpdateProject& a) {
  client::UpdateProject m = a;
  m.node_id = node_text(a.node_id);
  auto task = send_and_await("update", *ctx.state, ctx.state->room<Replies>().project_update,
                             std::move(m), a.project_id.to_string());
  co_return co_await std::move(task);
}

// Not a forwarding row: it waits for the node to confirm the deletion of this project.
Task<Status<>> delete_project(CallContext& ctx, const client::DeleteProject& a) {
  auto task = send_and_await("deletion", *ctx.state, ctx.state->room<Replies>().project_delete, a,
                             a.project_id.to_string());
  co_return co_await std::move(task);
}

const CommandRow kProjectRows[] = {
    forward<client::ListProjects>("list_projects"),
    command<&create_project>("create_project"),
    // The UUID reader's own text is the whole failure of a project id.
    command<&update_project, &bare_id_fault>("update_project"),
    command<&delete_project, &bare_id_fault>("delete_project"),
};

}  // namespace

std::chrono::steady_clock::duration project_wait() { return std::chrono::milliseconds(g_project_wait_ms.load()); }
void set_project_wait(std::chrono::steady_clock::duration d) {
  g_project_wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::span<const CommandRow> project_rows() { return kProjectRows; }

}  // namespace marnox::app::files
