#pragma once
// A node's notes settings and the message that reports them. Apart from the other notes
// records, which hold the agents' and files' records: a unit that shows the settings alone
// parses none of those.
#include <cstdint>
#include <optional>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// A node's notes settings as it reports them: the bucket's keys never come back, only
// whether the node holds them.
struct NotesSettings {
  bool configured{};
  bool enabled{};
  std::optional<std::string> local_dir{};
  std::optional<std::string> user{};
  std::string resolved_dir{};
  std::optional<std::string> bucket{};
  std::optional<std::string> endpoint{};
  std::optional<std::string> region{};
  bool access_key_set{};
  bool secret_key_set{};
  std::uint64_t sync_interval_secs{};
  bool sync_enabled{};
  bool operator==(const NotesSettings&) const = default;
};
MARNOX_RECORD(NotesSettings, "NotesSettings",
              field<&NotesSettings::configured>(),
              field<&NotesSettings::enabled>(),
              field<&NotesSettings::local_dir>(),
              field<&NotesSettings::user>(),
              field<&NotesSettings::resolved_dir>(),
              field<&NotesSettings::bucket>(),
              field<&NotesSettings::endpoint>(),
              field<&NotesSettings::region>(),
              field<&NotesSettings::access_key_set>(),
              field<&NotesSettings::secret_key_set>(),
              field<&NotesSettings::sync_interval_secs>(),
              field<&NotesSettings::sync_enabled>());

// Defined in notes.cpp, with the rest of MARNOX_NOTES_CODECS.
MARNOX_CODEC_EXTERN(NotesSettings)

}  // namespace marnox::protocol

namespace marnox::protocol::server {

struct NotesSettings {
  std::optional<std::string> node_id{};
  protocol::NotesSettings settings{};
  bool operator==(const NotesSettings&) const = default;
};
MARNOX_RECORD(NotesSettings, "NotesSettings",
              field<&NotesSettings::node_id>(),
              field<&NotesSettings::settings>());

}  // namespace marnox::protocol::server
