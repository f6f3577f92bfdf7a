#pragma once
// The plugins records: requests this client sends and what nodes answer.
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

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Plugins

struct ListPlugins {
  bool operator==(const ListPlugins&) const = default;
};
MARNOX_RECORD(ListPlugins, "ListPlugins");

struct RemovePlugin {
  std::string id{};
  bool operator==(const RemovePlugin&) const = default;
};
MARNOX_RECORD(RemovePlugin, "RemovePlugin", field("id", &RemovePlugin::id));

struct GetPluginStatus {
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginStatus&) const = default;
};
MARNOX_RECORD(GetPluginStatus, "GetPluginStatus", field("node_id", &GetPluginStatus::node_id));

struct GetPluginLog {
  std::string plugin_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginLog&) const = default;
};
MARNOX_RECORD(GetPluginLog, "GetPluginLog",
              field("plugin_id", &GetPluginLog::plugin_id),
              field("node_id", &GetPluginLog::node_id));

struct RenderPluginView {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::map<std::string, std::string> params{};
  bool operator==(const RenderPluginView&) const = default;
};
MARNOX_RECORD(RenderPluginView, "RenderPluginView",
              field("plugin_id", &RenderPluginView::plugin_id),
              field("view_id", &RenderPluginView::view_id),
              field("node_id", &RenderPluginView::node_id),
              field("params", &RenderPluginView::params, OmitWhenEmpty));

struct PluginViewAction {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::string action{};
  std::map<std::string, std::string> values{};
  bool operator==(const PluginViewAction&) const = default;
};
MARNOX_RECORD(PluginViewAction, "PluginViewAction",
              field("plugin_id", &PluginViewAction::plugin_id),
              field("view_id", &PluginViewAction::view_id),
              field("node_id", &PluginViewAction::node_id),
              field("action", &PluginViewAction::action),
              field("values", &PluginViewAction::values, OmitWhenEmpty));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Plugins

// `id` is the plugin's own id, not a UUID.
struct PluginRemoved {
  std::string id{};
  bool operator==(const PluginRemoved&) const = default;
};
MARNOX_RECORD(PluginRemoved, "PluginRemoved", field("id", &PluginRemoved::id));

struct PluginLog {
  std::string node_id{};
  std::string plugin_id{};
  std::string text{};
  bool operator==(const PluginLog&) const = default;
};
MARNOX_RECORD(PluginLog, "PluginLog",
              field("node_id", &PluginLog::node_id),
              field("plugin_id", &PluginLog::plugin_id),
              field("text", &PluginLog::text));

struct PluginError {
  std::optional<std::string> plugin_id{};
  std::string message{};
  bool operator==(const PluginError&) const = default;
};
MARNOX_RECORD(PluginError, "PluginError",
              field("plugin_id", &PluginError::plugin_id, OmitWhenAbsent | ValueOmitWhenAbsent),
              field("message", &PluginError::message));

}  // namespace marnox::protocol::server
