// The plugins records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/plugins.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool PluginSourceGit::operator==(const PluginSourceGit&) const = default;
bool PluginSourceLocal::operator==(const PluginSourceLocal&) const = default;
bool PluginViewDef::operator==(const PluginViewDef&) const = default;
bool PluginHookDef::operator==(const PluginHookDef&) const = default;
bool PluginMcpDef::operator==(const PluginMcpDef&) const = default;
bool PluginCommandDef::operator==(const PluginCommandDef&) const = default;
bool PluginManifest::operator==(const PluginManifest&) const = default;
bool PluginRecord::operator==(const PluginRecord&) const = default;
bool PluginNodeStatus::operator==(const PluginNodeStatus&) const = default;
bool PluginCommandTarget::operator==(const PluginCommandTarget&) const = default;
bool PluginSessionLaunch::operator==(const PluginSessionLaunch&) const = default;
bool PluginButton::operator==(const PluginButton&) const = default;
bool PluginToast::operator==(const PluginToast&) const = default;
bool PluginFieldOption::operator==(const PluginFieldOption&) const = default;
bool PluginField::operator==(const PluginField&) const = default;
bool PluginKvItem::operator==(const PluginKvItem&) const = default;
bool PluginStat::operator==(const PluginStat&) const = default;
bool PluginBadge::operator==(const PluginBadge&) const = default;
bool PluginTableRow::operator==(const PluginTableRow&) const = default;
bool PluginBlockHeading::operator==(const PluginBlockHeading&) const = default;
bool PluginBlockMarkdown::operator==(const PluginBlockMarkdown&) const = default;
bool PluginBlockKv::operator==(const PluginBlockKv&) const = default;
bool PluginBlockStats::operator==(const PluginBlockStats&) const = default;
bool PluginBlockBadges::operator==(const PluginBlockBadges&) const = default;
bool PluginBlockTable::operator==(const PluginBlockTable&) const = default;
bool PluginBlockButtons::operator==(const PluginBlockButtons&) const = default;
bool PluginBlockForm::operator==(const PluginBlockForm&) const = default;
bool PluginBlockError::operator==(const PluginBlockError&) const = default;
bool PluginViewDoc::operator==(const PluginViewDoc&) const = default;
bool PluginViewReply::operator==(const PluginViewReply&) const = default;
bool client::InspectPlugin::operator==(const InspectPlugin&) const = default;
bool client::SavePlugin::operator==(const SavePlugin&) const = default;
bool client::RemovePlugin::operator==(const RemovePlugin&) const = default;
bool client::GetPluginStatus::operator==(const GetPluginStatus&) const = default;
bool client::GetPluginLog::operator==(const GetPluginLog&) const = default;
bool client::RenderPluginView::operator==(const RenderPluginView&) const = default;
bool client::PluginViewAction::operator==(const PluginViewAction&) const = default;
bool client::RunPluginCommand::operator==(const RunPluginCommand&) const = default;
bool server::Plugins::operator==(const Plugins&) const = default;
bool server::PluginInspected::operator==(const PluginInspected&) const = default;
bool server::PluginSaved::operator==(const PluginSaved&) const = default;
bool server::PluginRemoved::operator==(const PluginRemoved&) const = default;
bool server::PluginStatus::operator==(const PluginStatus&) const = default;
bool server::PluginLog::operator==(const PluginLog&) const = default;
bool server::PluginViewRendered::operator==(const PluginViewRendered&) const = default;
bool server::PluginCommandFinished::operator==(const PluginCommandFinished&) const = default;
bool server::PluginError::operator==(const PluginError&) const = default;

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
