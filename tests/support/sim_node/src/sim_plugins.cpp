#include "marnox/testsupport/sim_plugins.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

namespace json = boost::json;
namespace server = protocol::server;
using protocol::PluginRecord;
using protocol::ServerMessage;

namespace {

using sim::str;
using sim::record;

std::map<std::string, std::string> string_map(const json::object& o, std::string_view key) {
  std::map<std::string, std::string> out;
  if (const auto* v = o.if_contains(key); v && v->is_object())
    for (const auto& m : v->as_object())
      if (m.value().is_string()) out[std::string(m.key())] = std::string(m.value().get_string());
  return out;
}

// The last part of a URL or path, without ".git": the id a made-up manifest takes.
std::string base_name(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (auto slash = s.find_last_of('/'); slash != std::string::npos) s.erase(0, slash + 1);
  if (s.ends_with(".git")) s.resize(s.size() - 4);
  return s.empty() ? "plugin" : s;
}

// A document that shows what the request carried: the view's id and its values.
protocol::PluginViewDoc echo_doc(const std::string& view_id, const std::map<std::string, std::string>& values) {
  protocol::PluginViewDoc doc;
  doc.title = view_id;
  doc.blocks.emplace_back(protocol::PluginBlockHeading{view_id});
  protocol::PluginBlockKv kv;
  for (const auto& [k, v] : values) kv.items.push_back({k, v});
  doc.blocks.emplace_back(std::move(kv));
  return doc;
}

constexpr std::array<std::string_view, 2> kSourceTags = {"git", "local"};
constexpr std::array<std::string_view, 9> kBlockTags = {"heading", "markdown", "kv",      "stats", "badges",
                                                        "table",   "buttons",  "form", "error"};

template <std::size_t N>
void number_tag(json::object& o, std::string_view key, const std::array<std::string_view, N>& names) {
  auto* t = o.if_contains(key);
  if (!t || !t->is_string()) return;
  auto it = std::find(names.begin(), names.end(), std::string_view(t->get_string()));
  if (it != names.end()) *t = static_cast<std::uint64_t>(it - names.begin());
}

// Every source's "kind" and every block's "type" below the message itself, as the index of
// its variant. Sources are the objects holding `url` or `path` beside their tag, blocks the
// objects whose "type" names a block kind (no other plugin record has a "type" key).
void number_tags(json::value& v) {
  if (v.is_array()) {
    for (auto& e : v.as_array()) number_tags(e);
    return;
  }
  if (!v.is_object()) return;
  auto& o = v.as_object();
  if (o.contains("url") || o.contains("path")) number_tag(o, "kind", kSourceTags);
  number_tag(o, "type", kBlockTags);
  for (auto& m : o) number_tags(m.value());
}

}  // namespace

SimPlugins::SimPlugins(std::string node_id) : node_id_(std::move(node_id)) {}

std::string SimPlugins::node_of(const json::object& request) const {
  auto n = str(request, "node_id");
  return n ? *n : node_id_;
}

std::string SimPlugins::text_of(const ServerMessage& m) {
  bool array_form = false, numbers = false;
  {
    std::lock_guard lk(mu_);
    array_form = array_form_;
    numbers = number_tags_;
  }
  const std::string text = protocol::server_message_text(m);
  if (!array_form && !numbers) return text;
  json::value v = json::parse(text);
  auto& top = v.as_object();
  for (auto& member : top)
    if (member.key() != "type") number_tags(member.value());
  if (!array_form) return json::serialize(v);
  // Every declared field by its place, a left-out one as null (which reads as none).
  static const std::map<std::string, std::vector<std::string>, std::less<>> kFields = {
      {"plugins", {"plugins"}},
      {"plugin_inspected", {"node_id", "source", "commit", "manifest", "manifest_hash"}},
      {"plugin_saved", {"plugin"}},
      {"plugin_removed", {"id"}},
      {"plugin_status", {"node_id", "items"}},
      {"plugin_log", {"node_id", "plugin_id", "text"}},
      {"plugin_view_rendered", {"node_id", "plugin_id", "view_id", "reply"}},
      {"plugin_command_finished", {"node_id", "plugin_id", "command_id", "exit_code", "output", "toast", "launch"}},
      {"plugin_error", {"plugin_id", "message"}},
  };
  const std::string tag(top.at("type").as_string());
  json::array a{json::value(tag)};
  auto it = kFields.find(tag);
  if (it == kFields.end()) {
    for (auto& member : top)
      if (member.key() != "type") a.push_back(member.value());
  } else {
    for (const auto& key : it->second) a.push_back(top.contains(key) ? top.at(key) : json::value(nullptr));
  }
  return json::serialize(a);
}

ServerMessage SimPlugins::status_message(const std::string& node_id) {
  server::PluginStatus s{node_id, {}};
  for (const auto& p : plugins_) {
    protocol::PluginNodeStatus st;
    st.plugin_id = p.id;
    st.state = p.enabled ? protocol::PluginInstallState::Ready : protocol::PluginInstallState::Disabled;
    st.commit = p.commit;
    st.dir = "/var/lib/plugins/" + p.id;
    s.items.push_back(std::move(st));
  }
  return ServerMessage(std::move(s));
}

bool SimPlugins::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const std::vector<std::string> handled = {
      "list_plugins",      "inspect_plugin",     "save_plugin",        "remove_plugin",      "get_plugin_status",
      "get_plugin_log",    "render_plugin_view", "plugin_view_action", "run_plugin_command"};
  if (std::find(handled.begin(), handled.end(), type) == handled.end()) return false;
  const std::string node = node_of(o);
  std::optional<ServerMessage> reply;
  {
    std::lock_guard lk(mu_);
    if (silent_) return true;
    auto plugin_id = str(o, "plugin_id");
    if (!plugin_id) plugin_id = str(o, "id");
    auto error = [&](std::string message) { reply = ServerMessage(server::PluginError{plugin_id, std::move(message)}); };
    if (failure_) {
      error(*failure_);
    } else if (type == "list_plugins") {
      reply = ServerMessage(server::Plugins{plugins_});
    } else if (type == "inspect_plugin") {
      auto source = record<protocol::PluginSource>(o, "source");
      if (!source) {
        error("invalid source");
      } else {
        protocol::PluginManifest m;
        std::optional<std::string> commit = commit_;
        if (manifest_) {
          m = *manifest_;
        } else {
          const auto* git = std::get_if<protocol::PluginSourceGit>(&*source);
          m.id = base_name(git ? git->url : std::get<protocol::PluginSourceLocal>(*source).path);
          m.name = m.id;
          m.version = "0.1.0";
          if (git) commit = "sim-" + str(o, "git_ref").value_or("HEAD");
        }
        reply = ServerMessage(server::PluginInspected{node, *source, commit, std::move(m), hash_});
      }
    } else if (type == "save_plugin") {
      auto r = record<PluginRecord>(o, "plugin");
      if (!r) {
        error("invalid plugin");
      } else {
        sim::store(plugins_).replace_last(*r);
        reply = ServerMessage(server::PluginSaved{*r});
      }
    } else if (type == "remove_plugin") {
      const std::string id = plugin_id.value_or("");
      if (!sim::store(plugins_).erase(id)) error("no such plugin " + id);
      else reply = ServerMessage(server::PluginRemoved{id});
    } else if (type == "get_plugin_status") {
      reply = status_message(node);
    } else if (type == "get_plugin_log") {
      auto it = logs_.find(plugin_id.value_or(""));
      reply = ServerMessage(server::PluginLog{node, plugin_id.value_or(""), it == logs_.end() ? "" : it->second});
    } else if (type == "render_plugin_view" || type == "plugin_view_action") {
      const std::string view_id = str(o, "view_id").value_or("");
      const bool action = type == "plugin_view_action";
      protocol::PluginViewReply r;
      if (auto it = views_.find({plugin_id.value_or(""), view_id}); it != views_.end()) {
        r = it->second;
      } else {
        r.view = echo_doc(view_id, string_map(o, action ? "values" : "params"));
        if (action) r.toast = protocol::PluginToast{str(o, "action").value_or(""), protocol::PluginTone::Success};
      }
      reply = ServerMessage(server::PluginViewRendered{node, plugin_id.value_or(""), view_id, std::move(r)});
    } else {  // run_plugin_command
      reply = ServerMessage(server::PluginCommandFinished{node, plugin_id.value_or(""), str(o, "command_id").value_or(""),
                                                          exit_code_, output_, toast_, launch_});
    }
  }
  out.push_back(SimFrame{false, text_of(*reply)});
  return true;
}

std::vector<PluginRecord> SimPlugins::plugins() { return sim::locked_copy(mu_, plugins_); }
void SimPlugins::add(PluginRecord r) {
  std::lock_guard lk(mu_);
  plugins_.push_back(std::move(r));
}
void SimPlugins::set_log(const std::string& plugin_id, std::string text) {
  std::lock_guard lk(mu_);
  logs_[plugin_id] = std::move(text);
}
void SimPlugins::set_inspection(protocol::PluginManifest manifest, std::optional<std::string> commit, std::string hash) {
  std::lock_guard lk(mu_);
  manifest_ = std::move(manifest);
  commit_ = std::move(commit);
  hash_ = std::move(hash);
}
void SimPlugins::set_view_reply(const std::string& plugin_id, const std::string& view_id, protocol::PluginViewReply reply) {
  std::lock_guard lk(mu_);
  views_[{plugin_id, view_id}] = std::move(reply);
}
void SimPlugins::set_command_result(std::optional<std::int32_t> exit_code, std::string output,
                                    std::optional<protocol::PluginToast> toast,
                                    std::optional<protocol::PluginSessionLaunch> launch) {
  std::lock_guard lk(mu_);
  exit_code_ = exit_code;
  output_ = std::move(output);
  toast_ = std::move(toast);
  launch_ = std::move(launch);
}
void SimPlugins::set_failure(std::optional<std::string> message) { sim::locked_set(mu_, failure_, std::move(message)); }
void SimPlugins::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
void SimPlugins::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }
void SimPlugins::set_number_tags(bool on) { sim::locked_set(mu_, number_tags_, on); }

std::string SimPlugins::plugins_text() {
  ServerMessage m;
  {
    std::lock_guard lk(mu_);
    m = ServerMessage(server::Plugins{plugins_});
  }
  return text_of(m);
}

std::string SimPlugins::status_text(const std::string& node_id) {
  ServerMessage m;
  {
    std::lock_guard lk(mu_);
    m = status_message(node_id);
  }
  return text_of(m);
}

}  // namespace marnox::testsupport
