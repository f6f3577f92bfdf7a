#pragma once
// The updates records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"
#include "marnox/protocol/release.hpp"

namespace marnox::protocol {

// A node's settings for updating itself from a release manifest. One JSON form everywhere:
// the node's answer, what the client saves, and the user interface's event.
struct RemoteUpdateSettings {
  std::optional<std::string> manifest_url{};
  std::optional<std::string> token{};
  bool auto_check = true;
  std::uint64_t interval_secs = 21600;
  bool fetch_flags = true;
  std::uint64_t flags_interval_secs = 900;
  bool operator==(const RemoteUpdateSettings&) const = default;
};
MARNOX_RECORD(RemoteUpdateSettings, "RemoteUpdateSettings",
              field<&RemoteUpdateSettings::manifest_url>(ArrayDefault),
              field<&RemoteUpdateSettings::token>(Masked | ArrayDefault),
              field<&RemoteUpdateSettings::auto_check>(DefaultWhenMissing),
              field<&RemoteUpdateSettings::interval_secs>(DefaultWhenMissing),
              field<&RemoteUpdateSettings::fetch_flags>(DefaultWhenMissing),
              field<&RemoteUpdateSettings::flags_interval_secs>(DefaultWhenMissing));

// One client installer a node offers. Holds values only: whether they are genuine is for
// the signed statement to say when the offer is verified.
struct ClientArtifactInfo {
  ClientArtifactKind kind{};
  std::string platform{};
  std::string version{};
  std::string sha256{};
  std::uint64_t size = 0;
  std::string build_date{};
  std::string filename{};
  std::vector<ReleaseSignature> signatures{};
  bool operator==(const ClientArtifactInfo&) const = default;

  // None for a daemon artefact, which has no client counterpart; the manifest's URL is
  // not carried.
  static std::optional<ClientArtifactInfo> from_remote(const RemoteArtifact& a);
  // The same fields back, with an empty URL (no part of the signed statement).
  RemoteArtifact to_remote_artifact() const;
};
MARNOX_RECORD(ClientArtifactInfo, "ClientArtifactInfo",
              field<&ClientArtifactInfo::kind>(),
              field<&ClientArtifactInfo::platform>(),
              field<&ClientArtifactInfo::version>(),
              field<&ClientArtifactInfo::sha256>(),
              field<&ClientArtifactInfo::size>(),
              field<&ClientArtifactInfo::build_date>(DefaultWhenMissing | NoArrayDefault),
              field<&ClientArtifactInfo::filename>(),
              field<&ClientArtifactInfo::signatures>());

}  // namespace marnox::protocol

MARNOX_CODEC_EXTERN(marnox::protocol::RemoteUpdateSettings)
MARNOX_CODEC_EXTERN(marnox::protocol::ClientArtifactInfo)

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Updates and release signing

struct GetRemoteUpdateSettings {
  bool operator==(const GetRemoteUpdateSettings&) const = default;
};
MARNOX_RECORD(GetRemoteUpdateSettings, "GetRemoteUpdateSettings");

struct DaemonSelfUpdateFromUrl {
  std::string manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const DaemonSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(DaemonSelfUpdateFromUrl, "DaemonSelfUpdateFromUrl",
              field<&DaemonSelfUpdateFromUrl::manifest_url>(),
              field<&DaemonSelfUpdateFromUrl::token>(Masked),
              field<&DaemonSelfUpdateFromUrl::refresh_artifacts>());

struct RelayDaemonSelfUpdateFromUrl {
  std::string target_node_id{};
  std::string manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const RelayDaemonSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(RelayDaemonSelfUpdateFromUrl, "RelayDaemonSelfUpdateFromUrl",
              field<&RelayDaemonSelfUpdateFromUrl::target_node_id>(),
              field<&RelayDaemonSelfUpdateFromUrl::manifest_url>(),
              field<&RelayDaemonSelfUpdateFromUrl::token>(Masked),
              field<&RelayDaemonSelfUpdateFromUrl::refresh_artifacts>());

struct ClusterSelfUpdateFromUrl {
  std::optional<std::string> manifest_url{};
  std::optional<std::string> token{};
  bool refresh_artifacts{};
  bool operator==(const ClusterSelfUpdateFromUrl&) const = default;
};
MARNOX_RECORD(ClusterSelfUpdateFromUrl, "ClusterSelfUpdateFromUrl",
              field<&ClusterSelfUpdateFromUrl::manifest_url>(),
              field<&ClusterSelfUpdateFromUrl::token>(Masked),
              field<&ClusterSelfUpdateFromUrl::refresh_artifacts>());

struct RelayDaemonRestart {
  std::string target_node_id{};
  bool operator==(const RelayDaemonRestart&) const = default;
};
MARNOX_RECORD(RelayDaemonRestart, "RelayDaemonRestart",
              field<&RelayDaemonRestart::target_node_id>());

struct RelayEnableTls {
  std::string target_node_id{};
  std::optional<std::string> tailscale_name{};
  bool operator==(const RelayEnableTls&) const = default;
};
MARNOX_RECORD(RelayEnableTls, "RelayEnableTls",
              field<&RelayEnableTls::target_node_id>(),
              field<&RelayEnableTls::tailscale_name>());

struct RelayTunnelEnable {
  bool enabled{};
  bool operator==(const RelayTunnelEnable&) const = default;
};
MARNOX_RECORD(RelayTunnelEnable, "RelayTunnelEnable",
              field<&RelayTunnelEnable::enabled>());

struct ListClientArtifacts {
  bool operator==(const ListClientArtifacts&) const = default;
};
MARNOX_RECORD(ListClientArtifacts, "ListClientArtifacts");

struct DownloadClientArtifact {
  ClientArtifactKind kind{};
  std::string platform{};
  bool operator==(const DownloadClientArtifact&) const = default;
};
MARNOX_RECORD(DownloadClientArtifact, "DownloadClientArtifact",
              field<&DownloadClientArtifact::kind>(),
              field<&DownloadClientArtifact::platform>());

struct SetRemoteUpdateSettings {
  RemoteUpdateSettings settings{};
  bool operator==(const SetRemoteUpdateSettings&) const = default;
};
MARNOX_RECORD(SetRemoteUpdateSettings, "SetRemoteUpdateSettings",
              field<&SetRemoteUpdateSettings::settings>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Updates and release signing

struct DaemonUpdateAck {
  std::optional<std::string> node_id{};
  bool ok{};
  std::string message{};
  bool operator==(const DaemonUpdateAck&) const = default;
};
MARNOX_RECORD(DaemonUpdateAck, "DaemonUpdateAck",
              field<&DaemonUpdateAck::node_id>(),
              field<&DaemonUpdateAck::ok>(),
              field<&DaemonUpdateAck::message>());

struct RemoteUpdateAvailable {
  std::string manifest_url{};
  std::string manifest_version{};
  std::string manifest_build_date{};
  std::string daemon_version{};
  bool operator==(const RemoteUpdateAvailable&) const = default;
};
MARNOX_RECORD(RemoteUpdateAvailable, "RemoteUpdateAvailable",
              field<&RemoteUpdateAvailable::manifest_url>(),
              field<&RemoteUpdateAvailable::manifest_version>(),
              field<&RemoteUpdateAvailable::manifest_build_date>(DefaultWhenMissing),
              field<&RemoteUpdateAvailable::daemon_version>());

// Ends with `last`, not `eof`, and puts `total_size` before `offset`.
struct ClientArtifactChunk {
  ClientArtifactKind kind{};
  std::string platform{};
  std::string version{};
  std::string sha256{};
  std::string filename{};
  std::uint64_t total_size{};
  std::uint64_t offset{};
  Base64Bytes data{};
  bool last{};
  bool operator==(const ClientArtifactChunk&) const = default;
};
MARNOX_RECORD(ClientArtifactChunk, "ClientArtifactChunk",
              field<&ClientArtifactChunk::kind>(),
              field<&ClientArtifactChunk::platform>(),
              field<&ClientArtifactChunk::version>(),
              field<&ClientArtifactChunk::sha256>(),
              field<&ClientArtifactChunk::filename>(),
              field<&ClientArtifactChunk::total_size>(),
              field<&ClientArtifactChunk::offset>(),
              field<&ClientArtifactChunk::data>(),
              field<&ClientArtifactChunk::last>());

struct ClientArtifactError {
  ClientArtifactKind kind{};
  std::string platform{};
  std::string message{};
  bool operator==(const ClientArtifactError&) const = default;
};
MARNOX_RECORD(ClientArtifactError, "ClientArtifactError",
              field<&ClientArtifactError::kind>(),
              field<&ClientArtifactError::platform>(),
              field<&ClientArtifactError::message>());

struct RemoteUpdateSettings {
  protocol::RemoteUpdateSettings settings{};
  bool operator==(const RemoteUpdateSettings&) const = default;
};
MARNOX_RECORD(RemoteUpdateSettings, "RemoteUpdateSettings",
              field<&RemoteUpdateSettings::settings>());

struct ClientArtifactList {
  std::vector<ClientArtifactInfo> entries{};
  bool operator==(const ClientArtifactList&) const = default;
};
MARNOX_RECORD(ClientArtifactList, "ClientArtifactList",
              field<&ClientArtifactList::entries>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in updates.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_UPDATES_CODECS(X)            \
  X(marnox::protocol::RemoteUpdateSettings) \
  X(marnox::protocol::ClientArtifactInfo)
MARNOX_UPDATES_CODECS(MARNOX_CODEC_EXTERN)
