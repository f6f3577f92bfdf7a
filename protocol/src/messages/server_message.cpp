#include "marnox/protocol/messages/server_message.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "marnox/protocol/codec_impl.hpp"
#include "tags.hpp"

namespace marnox::protocol {

MARNOX_CODEC_INSTANTIATE(ServerMessage)
MARNOX_ENVELOPE_INSTANTIATE(ServerMessage)

Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text) {
  return decode_envelope<ServerMessage>(text);
}

Status<> write_server_message(const ServerMessage& msg, std::string& out) {
  append_json(msg, out);
  return Unit{};
}

std::string server_message_text(const ServerMessage& msg) {
  std::string out;
  out.reserve(128);
  append_json(msg, out);
  return out;
}

std::string_view server_message_tag(const ServerMessage& msg) {
  static constexpr auto tags = detail::tag_table<ServerMessage>();
  return tags[msg.index()];
}

namespace {

// Members that the JSON value form leaves out when the text form writes them as null
// (absent optionals), and the `truncated` flags, left out when false. Keyed by tag, so the
// list also covers messages whose types are declared with their own areas.
struct ValueOmission {
  std::string_view tag;
  std::array<std::string_view, 2> when_null;
  bool truncated_when_false = false;
};

constexpr ValueOmission kValueOmissions[] = {
    {"agent_model_list", {"error"}},
    {"app_log", {"error"}},
    {"frontend_diagnostics", {"error"}},
    {"git_status_result", {"branch", "upstream"}},
    {"fs_list_result", {"parent"}, true},
    {"fs_tree_result", {}, true},
    {"note_list", {"last_sync_unix"}},
    {"note_error", {"path", "request_id"}},
    {"notes_sync_result", {"last_sync_unix", "error"}},
    {"ssh_connect_failed", {"public_key", "fingerprint"}},
    {"plugin_inspected", {"commit"}},
    {"plugin_command_finished", {"toast", "launch"}},
    {"plugin_error", {"plugin_id"}},
};

}  // namespace

boost::json::value server_message_to_value(const ServerMessage& msg) {
  boost::json::value value = to_json_value(msg);
  const std::string_view tag = server_message_tag(msg);
  const auto rule = std::find_if(std::begin(kValueOmissions), std::end(kValueOmissions),
                                 [&](const ValueOmission& o) { return o.tag == tag; });
  if (rule == std::end(kValueOmissions) || !value.is_object()) return value;
  // Copied rather than erased in place: erasing from a boost::json::object moves its last
  // member into the gap, which would break the key order of the value.
  const auto omitted = [&](const boost::json::key_value_pair& member) {
    const boost::json::value& v = member.value();
    if (rule->truncated_when_false && member.key() == "truncated") return v.is_bool() && !v.get_bool();
    if (!v.is_null()) return false;
    return std::find(rule->when_null.begin(), rule->when_null.end(), std::string_view(member.key())) !=
           rule->when_null.end();
  };
  boost::json::object kept;
  kept.reserve(value.as_object().size());
  for (auto& member : value.as_object()) {
    if (!omitted(member)) kept.emplace(member.key(), std::move(member.value()));
  }
  return kept;
}

}  // namespace marnox::protocol
