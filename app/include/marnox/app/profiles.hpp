#pragma once
// Saved cluster logins ("profiles.json"): where the file lives, the tolerant reader of
// older layouts, and the atomic private writer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app {

struct NodeEntry {
  std::string node_id;
  std::optional<std::string> display_name;
  std::string address;
  std::vector<std::string> addresses;
  std::optional<std::string> pilk_endpoint_id;
  std::optional<std::string> pilk_relay_url;
  std::optional<std::string> identity;  // 64 lowercase hex digits
  bool operator==(const NodeEntry&) const = default;
};
MARNOX_RECORD(NodeEntry, "NodeEntry",
              field<&NodeEntry::node_id>(DefaultWhenMissing),
              field<&NodeEntry::display_name>(),
              field<&NodeEntry::address>(DefaultWhenMissing),
              field<&NodeEntry::addresses>(DefaultWhenMissing),
              field<&NodeEntry::pilk_endpoint_id>(OmitWhenAbsent),
              field<&NodeEntry::pilk_relay_url>(OmitWhenAbsent),
              field<&NodeEntry::identity>(OmitWhenAbsent));

struct ConnectionProfile {
  std::string name;
  std::vector<NodeEntry> nodes;
  std::string token;
  bool is_default = false;
  bool use_tls = false;
  std::uint64_t updated_at = 0;
  std::optional<std::string> cluster_token;
  std::vector<std::string> plaintext_poll_hosts;
  // Read from older files and from command arguments; never written.
  std::vector<std::string> addresses;
  bool operator==(const ConnectionProfile&) const = default;
};
// The file form: `addresses` is not part of it.
MARNOX_RECORD(ConnectionProfile, "ConnectionProfile",
              field<&ConnectionProfile::name>(DefaultWhenMissing),
              field<&ConnectionProfile::nodes>(DefaultWhenMissing),
              field<&ConnectionProfile::token>(DefaultWhenMissing),
              field<&ConnectionProfile::is_default>(DefaultWhenMissing),
              field<&ConnectionProfile::use_tls>(DefaultWhenMissing),
              field<&ConnectionProfile::updated_at>(DefaultWhenMissing),
              field<&ConnectionProfile::cluster_token>(OmitWhenAbsent),
              field<&ConnectionProfile::plaintext_poll_hosts>(OmitWhenEmpty | DefaultWhenMissing));

// A profile as a command argument: the file's keys plus the legacy "addresses"; every key
// may be missing. The same members as the profile it saves, read by rules of its own.
struct ConnectionProfileArg : ConnectionProfile {};
MARNOX_RECORD(ConnectionProfileArg, "ConnectionProfile",
              field<&ConnectionProfileArg::name>(DefaultWhenMissing),
              field<&ConnectionProfileArg::nodes>(DefaultWhenMissing),
              field<&ConnectionProfileArg::token>(DefaultWhenMissing | Masked),
              field<&ConnectionProfileArg::is_default>(DefaultWhenMissing),
              field<&ConnectionProfileArg::use_tls>(DefaultWhenMissing),
              field<&ConnectionProfileArg::updated_at>(DefaultWhenMissing),
              field<&ConnectionProfileArg::cluster_token>(OmitWhenAbsent | Masked),
              field<&ConnectionProfileArg::plaintext_poll_hosts>(DefaultWhenMissing),
              field<&ConnectionProfileArg::addresses>(DefaultWhenMissing));

namespace profiles {

inline constexpr const char* kFileName = "profiles.json";

// Records the application configuration directory; the first value wins.
void set_app_config_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> app_config_dir();

std::filesystem::path profiles_path();

// Never fails: a missing or unreadable file gives an empty list. A file that exists but
// cannot be read or parsed is first moved aside ("<name>.corrupt-<UTC time>").
std::vector<ConnectionProfile> load_profiles();
Status<> save_profiles(const std::vector<ConnectionProfile>& list);

// The file form of the list: pretty JSON, two-space indent, no trailing newline.
std::string render_profiles(const std::vector<ConnectionProfile>& list);

// "." + name + "." + 32 hex digits + ".tmp" in the same folder, mode 0600, synced, then
// renamed over `target`.
Status<std::error_code> write_private_file(const std::filesystem::path& target, std::string_view bytes);
// The same, with the error as display text.
Status<> write_private_file_text(const std::filesystem::path& target, std::string_view bytes);

std::optional<ConnectionProfile> migrate_profile(const boost::json::value& v);
std::optional<NodeEntry> migrate_node(const boost::json::value& v);

// A profile command argument, read by the object-form rules; error: the reader's text.
Expected<ConnectionProfile> read_profile_arg(const boost::json::value& v);

}  // namespace profiles
}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::NodeEntry)
MARNOX_CODEC_EXTERN(marnox::app::ConnectionProfile)
MARNOX_CODEC_EXTERN(marnox::app::ConnectionProfileArg)
