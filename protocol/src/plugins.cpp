// The plugins records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/plugins.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// A source's and a block's fields are read from their taken-apart content on either path:
// surplus elements are counted in sequence, also in a command argument.
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<PluginSource> = true;
template <>
inline constexpr bool detail::kAlternativesReadAsNodeContent<PluginBlock> = true;

MARNOX_PLUGINS_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListPlugins)
MARNOX_CLIENT_MESSAGE(client::RemovePlugin)
MARNOX_CLIENT_MESSAGE(client::GetPluginStatus)
MARNOX_CLIENT_MESSAGE(client::GetPluginLog)
MARNOX_CLIENT_MESSAGE(client::RenderPluginView)
MARNOX_CLIENT_MESSAGE(client::PluginViewAction)
MARNOX_CLIENT_MESSAGE(client::InspectPlugin)
MARNOX_CLIENT_MESSAGE(client::SavePlugin)
MARNOX_CLIENT_MESSAGE(client::RunPluginCommand)

// Plugin values take null alone in their one-key object form, from a node too.
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginRemoved)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginLog)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginError)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::Plugins)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginInspected)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginSaved)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginStatus)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginViewRendered)
MARNOX_SERVER_MESSAGE_NULL_UNITS(server::PluginCommandFinished)

}  // namespace marnox::protocol
