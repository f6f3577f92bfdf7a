#include "marnox/testsupport/sim_plugins.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include "sim_answer.hpp"
#include "sim_request.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;
using protocol::PluginRecord;

namespace {

using sim::str;

// The last part of a URL or path, without ".git": the id a made-up manifest takes.
std::string plugin_base_name(std::string s) {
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
void number_plugin_tag(json::object& o, std::string_view key, const std::array<std::string_view, N>& names) {
  auto* t = o.if_contains(key);
  if (!t || !t->is_string()) return;
  auto it = std::find(names.begin(), names.end(), std::string_view(t->get_string()));
  if (it != names.end()) *t = static_cast<std::uint64_t>(it - names.begin());
}

// Every source's "kind" and every block's "type" below the message itself, as the index of
// its variant. Sources are the objects holding `url` or `path` beside their tag, blocks the
// objects whose "type" names a block kind (no other plugin record has a "type" key).
void number_plugin_tags(json::value& v) {
  if (v.is_array()) {
    for (auto& e : v.as_array()) number_plugin_tags(e);
    return;
  }
  if (!v.is_object()) return;
  auto& o = v.as_object();
  if (o.contains("url") || o.contains("path")) number_plugin_tag(o, "kind", kSourceTags);
  number_plugin_tag(o, "type", kBlockTags);
  for (auto& m : o) number_plugin_tags(m.value());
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
    if (member.key() != "type") number_plugin_tags(member.value());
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

// One request's answer, under the domain's mutex. The node and the plugin a refusal names
// are read from the request as it came.
struct SimPlugins::Answers : sim::Reply {
  SimPlugins& d;
  std::string node;
  std::optional<std::string> plugin_id;

  void error(std::string message) { send(server::PluginError{plugin_id, std::move(message)}); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { error(sim::unreadable_text(type, e)); }
  void invalid_source() { error("invalid source"); }
  void invalid_plugin() { error("invalid plugin"); }

  void list_plugins(const client::ListPlugins&) { send(server::Plugins{d.plugins_}); }
  void inspect_plugin(const client::InspectPlugin& m) {
    protocol::PluginManifest manifest;
    std::optional<std::string> commit = d.commit_;
    if (d.manifest_) {
      sim::assign_copy(manifest, *d.manifest_);
    } else {
      const auto* git = std::get_if<protocol::PluginSourceGit>(&m.source);
      manifest.id = plugin_base_name(git ? git->url : std::get<protocol::PluginSourceLocal>(m.source).path);
      manifest.name = manifest.id;
      manifest.version = "0.1.0";
      if (git) commit = "sim-" + m.git_ref.value_or("HEAD");
    }
    send(server::PluginInspected{node, m.source, commit, std::move(manifest), d.hash_});
  }
  void save_plugin(const client::SavePlugin& m) {
    sim::store(d.plugins_).replace_last(m.plugin);
    send(server::PluginSaved{m.plugin});
  }
  void remove_plugin(const client::RemovePlugin& m) {
    if (!sim::store(d.plugins_).erase(m.id)) return error("no such plugin " + m.id);
    send(server::PluginRemoved{m.id});
  }
  void get_plugin_status(const client::GetPluginStatus&) { send(d.status_message(node)); }
  void get_plugin_log(const client::GetPluginLog& m) {
    auto it = d.logs_.find(m.plugin_id);
    send(server::PluginLog{node, m.plugin_id, it == d.logs_.end() ? "" : it->second});
  }
  // The view the test set, or one that shows what the request carried.
  void view(const std::string& plugin, const std::string& view_id, const std::map<std::string, std::string>& values,
            const std::string* action) {
    protocol::PluginViewReply r;
    if (auto it = d.views_.find({plugin, view_id}); it != d.views_.end()) {
      sim::assign_copy(r, it->second);
    } else {
      r.view = echo_doc(view_id, values);
      if (action) r.toast = protocol::PluginToast{*action, protocol::PluginTone::Success};
    }
    send(server::PluginViewRendered{node, plugin, view_id, std::move(r)});
  }
  void render_plugin_view(const client::RenderPluginView& m) { view(m.plugin_id, m.view_id, m.params, nullptr); }
  void plugin_view_action(const client::PluginViewAction& m) { view(m.plugin_id, m.view_id, m.values, &m.action); }
  void run_plugin_command(const client::RunPluginCommand& m) {
    send(server::PluginCommandFinished{node, m.plugin_id, m.command_id, d.exit_code_, d.output_, d.toast_, d.launch_});
  }
};

bool SimPlugins::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_plugins>(),
      sim::answer<&Answers::inspect_plugin>().unreadable(&Answers::invalid_source),
      sim::answer<&Answers::save_plugin>().unreadable(&Answers::invalid_plugin),
      sim::answer<&Answers::remove_plugin>(),
      sim::answer<&Answers::get_plugin_status>(),
      sim::answer<&Answers::get_plugin_log>(),
      sim::answer<&Answers::render_plugin_view>(),
      sim::answer<&Answers::plugin_view_action>(),
      sim::answer<&Answers::run_plugin_command>(),
  };
  if (!kRows.takes(type)) return false;
  auto plugin_id = str(o, "plugin_id");
  if (!plugin_id) plugin_id = str(o, "id");
  Answers a{{}, *this, node_of(o), std::move(plugin_id)};
  {
    std::lock_guard lk(mu_);
    if (silent_) return true;
    if (failure_) a.error(*failure_);
    else kRows.answer(a, type, o);
  }
  if (a.reply) out.push_back(SimFrame{false, text_of(*a.reply)});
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

std::string SimPlugins::plugins_text() { return text_of(server::Plugins{plugins()}); }

std::string SimPlugins::status_text(const std::string& node_id) {
  ServerMessage m;
  {
    std::lock_guard lk(mu_);
    m = status_message(node_id);
  }
  return text_of(m);
}

}  // namespace marnox::testsupport
