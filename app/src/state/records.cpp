// The codecs of the shell's own records.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/profiles.hpp"
#include "marnox/app/snapshot.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/storage.hpp"
#include "marnox/app/windows.hpp"
#include "marnox/app/windows_types.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::NodeEntry)
MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectionProfile)
MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectionProfileArg)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::ConnectionProfile>)
MARNOX_CODEC_INSTANTIATE(marnox::app::DetachedWindowKind)
MARNOX_CODEC_INSTANTIATE(marnox::app::OpenDetachedWindowRequest)
MARNOX_CODEC_INSTANTIATE(marnox::app::DetachedWindowContext)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::DetachedWindowContext>)
MARNOX_CODEC_INSTANTIATE(std::optional<marnox::app::DetachedWindowContext>)
MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectionSnapshot)
MARNOX_CODEC_INSTANTIATE(marnox::app::storage::ClientStorageLocation)
MARNOX_CODEC_INSTANTIATE(marnox::app::storage::ClientStorageInfo)
MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectRoute)
