#pragma once
// A short warning or piece of information that a node pushes to one client. The client
// does not act on it; the event loop hands it to the user interface as it came.
#include <optional>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

enum class ClientNoticeLevel : std::uint8_t { Info, Warning };
MARNOX_UNIT_ENUM(ClientNoticeLevel, "ClientNoticeLevel",
                 unit<ClientNoticeLevel::Info>(),
                 unit<ClientNoticeLevel::Warning>());

enum class ClientNoticeCode : std::uint8_t { ClusterOwnerLookup, OutputLagged, OutputBackpressure };
MARNOX_UNIT_ENUM(ClientNoticeCode, "ClientNoticeCode",
                 unit<ClientNoticeCode::ClusterOwnerLookup>(),
                 unit<ClientNoticeCode::OutputLagged>(),
                 unit<ClientNoticeCode::OutputBackpressure>());

struct ClientNotice {
  ClientNoticeLevel level{};
  ClientNoticeCode code{};
  std::string message{};
  std::optional<std::string> detail{};
  std::optional<Uuid> session_id{};  // the session the notice concerns
  bool operator==(const ClientNotice&) const = default;
};
MARNOX_RECORD(ClientNotice, "ClientNotice",
              field<&ClientNotice::level>(),
              field<&ClientNotice::code>(),
              field<&ClientNotice::message>(),
              field<&ClientNotice::detail>(OmitWhenAbsent),
              field<&ClientNotice::session_id>(OmitWhenAbsent));
MARNOX_CODEC_EXTERN(ClientNoticeLevel)
MARNOX_CODEC_EXTERN(ClientNoticeCode)
MARNOX_CODEC_EXTERN(ClientNotice)

}  // namespace marnox::protocol

// These records' codecs are defined once, in messages/records.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_CLIENT_NOTICE_CODECS(X) \
  X(ClientNoticeLevel)                 \
  X(ClientNoticeCode)                  \
  X(ClientNotice)
namespace marnox::protocol {
MARNOX_CLIENT_NOTICE_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
