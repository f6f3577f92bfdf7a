// The plugin commands. Plugins are inspected, kept, installed and run by the nodes; each
// command here reads its arguments, converts the node id it names, builds one client
// message and queues it, resolving with null once the message is queued. The node's answer
// reaches the user interface only as an event, so nothing waits for it and nothing about
// a plugin, view, command, path or URL is judged here.
#include "marnox/protocol/codec_impl.hpp"

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/plugins.hpp"

namespace marnox::app::plugins {
namespace {

namespace client = protocol::client;

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    forward<client::ListPlugins>("plugins_list", kRepeats),
    // A reference that is only white space names none; any other is sent as given, blanks
    // included, for the node to judge.
    forward<client::InspectPlugin, &named_id_fault>("plugin_inspect", kRepeats),
    forward<client::SavePlugin>("plugin_save", kRepeats),
    forward<client::RemovePlugin>("plugin_remove", kRepeats),
    forward<client::GetPluginStatus, &named_id_fault>("plugin_status", kRepeats),
    forward<client::GetPluginLog, &named_id_fault>("plugin_log", kRepeats),
    forward<client::RenderPluginView, &named_id_fault>("plugin_render_view", kRepeats),
    forward<client::PluginViewAction, &named_id_fault>("plugin_view_action", kRepeats),
    forward<client::RunPluginCommand, &named_id_fault>("plugin_run_command", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::plugins
