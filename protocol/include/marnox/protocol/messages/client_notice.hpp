#pragma once
// A short warning or piece of information that a node pushes to one client. The client
// does not act on it; the event loop hands it to the user interface as it came.
#include <optional>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

enum class ClientNoticeLevel : std::uint8_t { Info, Warning };
MARNOX_UNIT_ENUM(ClientNoticeLevel, "ClientNoticeLevel",
                 unit(ClientNoticeLevel::Info, "info", "Info"),
                 unit(ClientNoticeLevel::Warning, "warning", "Warning"));

enum class ClientNoticeCode : std::uint8_t { ClusterOwnerLookup, OutputLagged, OutputBackpressure };
MARNOX_UNIT_ENUM(ClientNoticeCode, "ClientNoticeCode",
                 unit(ClientNoticeCode::ClusterOwnerLookup, "cluster_owner_lookup", "ClusterOwnerLookup"),
                 unit(ClientNoticeCode::OutputLagged, "output_lagged", "OutputLagged"),
                 unit(ClientNoticeCode::OutputBackpressure, "output_backpressure", "OutputBackpressure"));

struct ClientNotice {
  ClientNoticeLevel level{};
  ClientNoticeCode code{};
  std::string message{};
  std::optional<std::string> detail{};
  std::optional<Uuid> session_id{};  // the session the notice concerns
  bool operator==(const ClientNotice&) const = default;
};
MARNOX_RECORD(ClientNotice, "ClientNotice",
              field("level", &ClientNotice::level),
              field("code", &ClientNotice::code),
              field("message", &ClientNotice::message),
              field("detail", &ClientNotice::detail, OmitWhenAbsent),
              field("session_id", &ClientNotice::session_id, OmitWhenAbsent));
MARNOX_CODEC_EXTERN(ClientNoticeLevel)
MARNOX_CODEC_EXTERN(ClientNoticeCode)
MARNOX_CODEC_EXTERN(ClientNotice)

}  // namespace marnox::protocol
