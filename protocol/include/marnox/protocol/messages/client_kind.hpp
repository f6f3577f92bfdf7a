#pragma once
// Who is on the other end of a node connection: the desktop application or the
// command-line client. The client names itself with app_client_kind() in every `auth` and
// `pair_start`; nodes report the kinds of their connections in `client_list`.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// The platform and version this client reports to nodes. The platform is fixed for every
// install; it is not the artefact kind the updater picks.
inline constexpr std::string_view kClientPlatform = "linux-x64";
inline constexpr std::string_view kClientVersion = "1.15.6";

struct ClientKindApp {
  std::optional<std::string> platform{};
  std::optional<std::string> app_version{};
  bool operator==(const ClientKindApp&) const = default;
};
MARNOX_RECORD(ClientKindApp, "App",
              field<&ClientKindApp::platform>(ArrayDefault),
              field<&ClientKindApp::app_version>(ArrayDefault));

struct ClientKindCli {
  std::optional<std::string> platform{};
  bool operator==(const ClientKindCli&) const = default;
};
MARNOX_RECORD(ClientKindCli, "Cli", field<&ClientKindCli::platform>(ArrayDefault));

struct ClientKind : std::variant<ClientKindApp, ClientKindCli> {
  using variant::variant;
};
MARNOX_TAGGED(ClientKind, "ClientKind", "kind",
              alt<ClientKindApp>("app"),
              alt<ClientKindCli>("cli"));
MARNOX_CODEC_EXTERN(ClientKind)

// A fresh value on every call: `App` with this client's platform and version.
ClientKind app_client_kind();

}  // namespace marnox::protocol

// These records' codecs are defined once, in messages/records.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_CLIENT_KIND_CODECS(X) \
  X(ClientKind)                      \
  X(ClientKindApp)                   \
  X(ClientKindCli)
namespace marnox::protocol {
MARNOX_CLIENT_KIND_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
