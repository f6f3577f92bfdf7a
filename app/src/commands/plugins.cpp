// The plugin commands. Plugins are inspected, kept, installed and run by the nodes; each
// command here reads its arguments, converts the node id it names, builds one client
// message and queues it, resolving with null once the message is queued. The node's answer
// reaches the user interface only as an event, so nothing waits for it and nothing about
// a plugin, view, command, path or URL is judged here.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/helpers.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/plugins.hpp"
#include "forward_row.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app::plugins {
namespace {

namespace client = protocol::client;
using protocol::PluginCommandTarget;
using protocol::PluginRecord;
using protocol::PluginSource;
using StringMap = std::map<std::string, std::string>;

struct InspectArgs {
  PluginSource source;
  std::optional<std::string> git_ref;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(InspectArgs, "InspectArgs", field("source", &InspectArgs::source), field("gitRef", &InspectArgs::git_ref),
              field("nodeId", &InspectArgs::node_id));

// A reference that is only white space names none; any other is sent as given, blanks
// included, for the node to judge.
Task<Status<>> plugin_inspect(CallContext& ctx, const InspectArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  std::optional<std::string> git_ref = a.git_ref;
  if (git_ref && base::utf8::trim_white_space(*git_ref).empty()) git_ref.reset();
  auto task = ws::send(*ctx.state, client::InspectPlugin{a.source, std::move(git_ref), *node});
  co_return co_await std::move(task);
}

struct StatusArgs {
  std::optional<std::string> node_id;
};
MARNOX_RECORD(StatusArgs, "StatusArgs", field("nodeId", &StatusArgs::node_id));

Task<Status<>> plugin_status(CallContext& ctx, const StatusArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, client::GetPluginStatus{*node});
  co_return co_await std::move(task);
}

struct LogArgs {
  std::string plugin_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(LogArgs, "LogArgs", field("pluginId", &LogArgs::plugin_id), field("nodeId", &LogArgs::node_id));

Task<Status<>> plugin_log(CallContext& ctx, const LogArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, client::GetPluginLog{a.plugin_id, *node});
  co_return co_await std::move(task);
}

struct RenderArgs {
  std::string plugin_id;
  std::string view_id;
  std::optional<std::string> node_id;
  std::optional<StringMap> params;
};
MARNOX_RECORD(RenderArgs, "RenderArgs", field("pluginId", &RenderArgs::plugin_id), field("viewId", &RenderArgs::view_id),
              field("nodeId", &RenderArgs::node_id), field("params", &RenderArgs::params));

Task<Status<>> plugin_render_view(CallContext& ctx, const RenderArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, client::RenderPluginView{a.plugin_id, a.view_id, *node, a.params.value_or(StringMap{})});
  co_return co_await std::move(task);
}

struct ActionArgs {
  std::string plugin_id;
  std::string view_id;
  std::optional<std::string> node_id;
  std::string action;
  std::optional<StringMap> values;
};
MARNOX_RECORD(ActionArgs, "ActionArgs", field("pluginId", &ActionArgs::plugin_id), field("viewId", &ActionArgs::view_id),
              field("nodeId", &ActionArgs::node_id), field("action", &ActionArgs::action),
              field("values", &ActionArgs::values));

Task<Status<>> plugin_view_action(CallContext& ctx, const ActionArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, client::PluginViewAction{a.plugin_id, a.view_id, *node, a.action,
                                                 a.values.value_or(StringMap{})});
  co_return co_await std::move(task);
}

struct RunArgs {
  std::string plugin_id;
  std::string command_id;
  std::optional<std::string> node_id;
  std::optional<PluginCommandTarget> target;
};
MARNOX_RECORD(RunArgs, "RunArgs", field("pluginId", &RunArgs::plugin_id), field("commandId", &RunArgs::command_id),
              field("nodeId", &RunArgs::node_id), field("target", &RunArgs::target));

Task<Status<>> plugin_run_command(CallContext& ctx, const RunArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, client::RunPluginCommand{a.plugin_id, a.command_id, *node,
                                                 a.target.value_or(PluginCommandTarget{})});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListPlugins>("plugins_list", kRepeats),
    command<&plugin_inspect>("plugin_inspect", kRepeats),
    forward<client::SavePlugin>("plugin_save", kRepeats),
    forward<client::RemovePlugin>("plugin_remove", kRepeats),
    command<&plugin_status>("plugin_status", kRepeats),
    command<&plugin_log>("plugin_log", kRepeats),
    command<&plugin_render_view>("plugin_render_view", kRepeats),
    command<&plugin_view_action>("plugin_view_action", kRepeats),
    command<&plugin_run_command>("plugin_run_command", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::plugins
