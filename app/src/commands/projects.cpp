// Projects on the node: listing, and the changes that return only once the node confirmed
// them. One change of each kind waits at a time (the wire carries no request id): a newer
// one is sent at once and the one it displaces ends with "internal error: channel closed".
// An update or deletion waits for the confirmation that names its own project.
#include <atomic>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "files_rows.hpp"
#include "forward_row.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::app::files {
namespace {

namespace client = protocol::client;
using StringMap = std::unordered_map<std::string, std::string>;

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

struct CreateArgs {
  std::string name;
  std::string working_dir;
  std::optional<std::string> description;
  std::optional<std::string> node_id;
  std::optional<StringMap> run_as_users;
  std::optional<std::string> default_shell;
};
MARNOX_RECORD(CreateArgs, "CreateArgs", camel_case_keys,
              field<&CreateArgs::name>(),
              field<&CreateArgs::working_dir>(),
              field<&CreateArgs::description>(),
              field<&CreateArgs::node_id>(),
              field<&CreateArgs::run_as_users>(),
              field<&CreateArgs::default_shell>());

Task<Status<>> create_project(CallContext& ctx, const CreateArgs& a) {
  client::CreateProject m{.name = a.name,
                          .description = a.description,
                          .working_dir = a.working_dir,
                          .node_id = node_text(a.node_id),
                          .run_as_users = a.run_as_users.value_or(StringMap{}),
                          .default_shell = a.default_shell};
  auto task = send_and_await("creation", *ctx.state, ctx.state->room<Replies>().project_create,
                             std::move(m), std::nullopt);
  co_return co_await std::move(task);
}

struct UpdateArgs {
  std::string project_id;
  std::optional<std::string> name;
  std::optional<std::string> working_dir;
  std::optional<std::string> description;
  std::optional<std::string> node_id;
  std::optional<StringMap> run_as_users;
  std::optional<std::string> default_shell;
};
MARNOX_RECORD(UpdateArgs, "UpdateArgs", camel_case_keys,
              field<&UpdateArgs::project_id>(),
              field<&UpdateArgs::name>(),
              field<&UpdateArgs::working_dir>(),
              field<&UpdateArgs::description>(),
              field<&UpdateArgs::node_id>(),
              field<&UpdateArgs::run_as_users>(),
              field<&UpdateArgs::default_shell>());

Task<Status<>> update_project(CallContext& ctx, const UpdateArgs& a) {
  auto id = parse_project_id(a.project_id);
  if (!id) co_return unexpected(std::move(id.error()));
  client::UpdateProject m{.project_id = *id,
                          .name = a.name,
                          .description = a.description,
                          .working_dir = a.working_dir,
                          .node_id = node_text(a.node_id),
                          .run_as_users = a.run_as_users,
                          .default_shell = a.default_shell};
  auto task = send_and_await("update", *ctx.state, ctx.state->room<Replies>().project_update,
                             std::move(m), id->to_string());
  co_return co_await std::move(task);
}

struct ProjectIdArgs {
  std::string project_id;
};
MARNOX_RECORD(ProjectIdArgs, "ProjectIdArgs", camel_case_keys, field<&ProjectIdArgs::project_id>());

Task<Status<>> delete_project(CallContext& ctx, const ProjectIdArgs& a) {
  auto id = parse_project_id(a.project_id);
  if (!id) co_return unexpected(std::move(id.error()));
  client::DeleteProject m{.project_id = *id};
  auto task = send_and_await("deletion", *ctx.state, ctx.state->room<Replies>().project_delete,
                             std::move(m), id->to_string());
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    forward<client::ListProjects>("list_projects"),
    command<&create_project>("create_project"),
    command<&update_project>("update_project"),
    command<&delete_project>("delete_project"),
};

}  // namespace

std::chrono::steady_clock::duration project_wait() { return std::chrono::milliseconds(g_project_wait_ms.load()); }
void set_project_wait(std::chrono::steady_clock::duration d) {
  g_project_wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::span<const CommandRow> project_rows() { return kRows; }

}  // namespace marnox::app::files
