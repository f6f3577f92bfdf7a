#pragma once
// One client connection that a node holds, as listed in the node's `client_list`.
#include <cstdint>
#include <optional>
#include <string>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"

namespace marnox::protocol {

struct ConnectedClientInfo {
  std::string connection_id{};        // the node's id of the connection, not parsed
  std::optional<ClientKind> kind{};   // what program is connected
  std::optional<std::string> name{};  // the display name the client gave
  std::string peer{};                 // the remote end as the node sees it
  std::int64_t connected_at{};        // in the node's own units; never converted
  bool operator==(const ConnectedClientInfo&) const = default;
};
MARNOX_RECORD(ConnectedClientInfo, "ConnectedClientInfo",
              field<&ConnectedClientInfo::connection_id>(),
              field<&ConnectedClientInfo::kind>(ArrayDefault),
              field<&ConnectedClientInfo::name>(ArrayDefault),
              field<&ConnectedClientInfo::peer>(),
              field<&ConnectedClientInfo::connected_at>());
MARNOX_CODEC_EXTERN(ConnectedClientInfo)

}  // namespace marnox::protocol

// These records' codecs are defined once, in messages/records.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_CONNECTED_CLIENT_CODECS(X) \
  X(ConnectedClientInfo)
namespace marnox::protocol {
MARNOX_CONNECTED_CLIENT_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
