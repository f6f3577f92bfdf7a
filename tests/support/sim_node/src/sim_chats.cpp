#include "marnox/testsupport/sim_chats.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/domains.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim;
using protocol::ChatInfo;

constexpr const char* kTypes[] = {
    "list_chats",         "create_chat",          "open_chat",          "rename_chat",
    "rename_chat_workspace", "set_chat_report_tags", "update_chat_settings", "delete_chat",
    "send_chat_message",  "approve_chat_permissions", "stop_chat",       "retry_chat_turn",
    "add_chat_attachments", "remove_chat_attachments", "get_chat_attachment_statuses",
    "get_chat_design_screens", "resolve_assistant_action", "list_chat_context", "read_chat_context_file"};

}  // namespace

ChatInfo SimChats::make(std::string title) {
  ChatInfo c;
  c.id = SimSessions::random_id();
  c.title = std::move(title);
  c.workspace_dir = "/chats/" + c.id.to_string();
  c.created_at = now();
  c.updated_at = c.created_at;
  return c;
}

protocol::ChatTranscriptEntry SimChats::append(Store::Guard& g, const Uuid& chat, std::string line) {
  protocol::ChatTranscriptEntry e{SimSessions::random_id(), now(), std::move(line)};
  g.entries(chat).push_back(e);
  return e;
}

std::vector<ChatInfo> SimChats::chats() { return chats_.list(); }
std::optional<ChatInfo> SimChats::chat(const Uuid& id) { return chats_.get(id); }
std::vector<protocol::ChatTranscriptEntry> SimChats::transcript(const Uuid& chat) { return chats_.entries_of(chat); }
void SimChats::add(ChatInfo chat) { chats_.add(std::move(chat)); }
void SimChats::set_screens(const Uuid& chat, std::vector<protocol::ChatDesignScreen> screens) {
  auto g = chats_.lock();
  screens_[chat] = std::move(screens);
}
std::vector<json::object> SimChats::requests(const std::string& type) {
  auto g = chats_.lock();
  return listed(requests_, type);
}
void SimChats::set_form(SimChatForm form) {
  auto g = chats_.lock();
  form_ = std::move(form);
}

std::string SimChats::text_of(const ServerMessage& m) {
  bool array;
  {
    auto g = chats_.lock();
    array = form_.array;
  }
  return sim::written(m, array);
}

bool SimChats::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  if (!sim::one_of(kTypes, type)) return false;

  auto g = chats_.lock();
  requests_[type].push_back(o);
  const SimChatForm form = form_;
  if (form.silent) return true;
  auto text = [&](const ServerMessage& m) { out.push_back(SimFrame{false, sim::written(m, form.array)}); };
  auto error = [&](std::string message) { text(as_msg(server::Error{std::move(message)})); };
  if (form.refuse) {
    error(*form.refuse);
    return true;
  }

  if (type == "list_chats") {
    text(as_msg(server::ChatList{g.all()}));
    return true;
  }
  if (type == "create_chat") {
    ChatInfo c = make(str(o, "title").value_or(""));
    c.project_id = uuid(o, "project_id");
    c.pinned_node_id = uuid(o, "pinned_node_id");
    c.runtime_node_id = c.pinned_node_id;
    if (auto p = record<protocol::AgentProvider>(o, "provider")) c.provider = *p;
    c.model = str(o, "model");
    c.permission_mode = str(o, "permission_mode");
    c.effort = str(o, "effort");
    c.mcp_servers = record<std::vector<std::string>>(o, "mcp_servers");
    c.run_as_user = str(o, "run_as_user");
    if (auto k = record<protocol::ChatWorkspaceKind>(o, "workspace_kind")) c.workspace_kind = *k;
    if (auto d = str(o, "workspace_dir")) c.workspace_dir = *d;
    for (auto& in : record<std::vector<protocol::ChatAttachmentInput>>(o, "attachments").value_or(std::vector<protocol::ChatAttachmentInput>{}))
      c.attachments.push_back({SimSessions::random_id(), in.node_id, in.node_label.value_or("this node"), in.path,
                               in.kind, c.created_at});
    c.owner = record<protocol::ClientIdentity>(o, "owner");
    g.put(c);
    text(as_msg(server::ChatCreated{std::move(c)}));
    return true;
  }

  const auto chat_id = uuid(o, "chat_id");
  ChatInfo* c = chat_id ? g.find(*chat_id) : nullptr;
  if (!c) {
    error("unknown chat " + str(o, "chat_id").value_or(""));
    return true;
  }
  auto touched = [&] {
    c->updated_at = now();
    text(as_msg(server::ChatUpdated{*c}));
  };
  auto continued = [&](std::vector<protocol::ChatTranscriptEntry> lines) {
    text(as_msg(server::ChatHistory{*c, std::move(lines), true}));
  };

  if (type == "open_chat") {
    text(as_msg(server::ChatHistory{*c, g.entries(c->id), false}));
  } else if (type == "rename_chat") {
    c->title = str(o, "title").value_or(c->title);
    touched();
  } else if (type == "rename_chat_workspace") {
    const std::string name = str(o, "name").value_or("");
    // A name is one path segment: nothing that climbs out of the chats folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      error("invalid workspace name");
      return true;
    }
    c->workspace_dir = c->workspace_dir.substr(0, c->workspace_dir.rfind('/') + 1) + name;
    touched();
  } else if (type == "set_chat_report_tags") {
    c->report_tags = record<std::vector<std::string>>(o, "tags").value_or(std::vector<std::string>{});
    touched();
  } else if (type == "update_chat_settings") {
    auto s = record<protocol::ChatSettings>(o, "settings").value_or(protocol::ChatSettings{});
    c->pinned_node_id = s.pinned_node_id;
    c->model = s.model;
    c->permission_mode = s.permission_mode;
    c->effort = s.effort;
    c->mcp_servers = s.mcp_servers;
    c->run_as_user = s.run_as_user;
    touched();
  } else if (type == "delete_chat") {
    const Uuid id = c->id;
    g.erase(id);
    screens_.erase(id);
    text(as_msg(server::ChatDeleted{id}));
  } else if (type == "send_chat_message") {
    std::string line = "user: " + str(o, "text").value_or("");
    if (const auto* files = o.if_contains("files"); files && files->is_array())
      for (const auto& f : files->get_array())
        if (f.is_object())
          if (auto name = str(f.get_object(), "name")) line += " [" + *name + "]";
    c->is_working = true;
    touched();
    continued({append(g, c->id, std::move(line))});
  } else if (type == "approve_chat_permissions") {
    std::string line = "approved:";
    if (const auto* ids = o.if_contains("request_ids"); ids && ids->is_array())
      for (const auto& r : ids->get_array())
        if (r.is_string()) line += " " + std::string(r.get_string());
    continued({append(g, c->id, std::move(line))});
  } else if (type == "stop_chat") {
    c->is_working = false;
    touched();
  } else if (type == "retry_chat_turn") {
    const auto& lines = g.entries(c->id);
    auto last = std::find_if(lines.rbegin(), lines.rend(),
                             [](const auto& e) { return e.line.starts_with("user: "); });
    if (last == lines.rend()) {
      error("nothing to retry");
      return true;
    }
    c->is_working = true;
    std::string again = last->line;
    continued({append(g, c->id, std::move(again))});
  } else if (type == "add_chat_attachments") {
    for (auto& in : record<std::vector<protocol::ChatAttachmentInput>>(o, "items").value_or(std::vector<protocol::ChatAttachmentInput>{}))
      c->attachments.push_back({SimSessions::random_id(), in.node_id, in.node_label.value_or("this node"), in.path,
                                in.kind, now()});
    touched();
  } else if (type == "remove_chat_attachments") {
    auto ids = record<std::vector<Uuid>>(o, "attachment_ids").value_or(std::vector<Uuid>{});
    for (const auto& id : ids)
      if (std::none_of(c->attachments.begin(), c->attachments.end(), [&](const auto& a) { return a.id == id; })) {
        error("unknown attachment " + id.to_string());
        return true;
      }
    std::erase_if(c->attachments,
                  [&](const auto& a) { return std::find(ids.begin(), ids.end(), a.id) != ids.end(); });
    touched();
  } else if (type == "get_chat_attachment_statuses") {
    server::ChatAttachmentStatuses m{c->id, {}};
    for (const auto& a : c->attachments) {
      protocol::ChatAttachmentStatus s{a, a.node_id ? protocol::ChatAttachmentAvailability::Fresh
                                                    : protocol::ChatAttachmentAvailability::Local};
      s.file_count = a.kind == protocol::ChatAttachmentKind::File ? 1 : 0;
      m.statuses.push_back(std::move(s));
    }
    text(as_msg(std::move(m)));
  } else if (type == "get_chat_design_screens") {
    text(as_msg(server::ChatDesignScreens{c->id, screens_[c->id]}));
  } else if (type == "resolve_assistant_action") {
    json::object result{{"type", "marnox_action_result"}};
    if (const auto* a = o.if_contains("action_id")) result["action_id"] = *a;
    if (const auto* outcome = o.if_contains("outcome")) result["outcome"] = *outcome;
    continued({append(g, c->id, json::serialize(result))});
  } else if (type == "list_chat_context") {
    server::ChatContextListing m{c->id, {}};
    for (const auto& a : c->attachments)
      m.entries.push_back({protocol::ChatAttachmentStatus{a, protocol::ChatAttachmentAvailability::Local}, {}, false});
    text(as_msg(std::move(m)));
  } else if (type == "read_chat_context_file") {
    text(as_msg(server::ChatContextFile{c->id, str(o, "path").value_or(""), "", false, std::nullopt}));
  }
  return true;
}

// ---- unasked messages ----------------------------------------------------------------------------

ServerMessage SimChats::updated(const Uuid& chat) {
  return as_msg(server::ChatUpdated{chats_.lock().copy_or_bare(chat)});
}

ServerMessage SimChats::deleted(const Uuid& chat) {
  auto g = chats_.lock();
  g.erase(chat);
  screens_.erase(chat);
  return as_msg(server::ChatDeleted{chat});
}

ServerMessage SimChats::said(const Uuid& chat, std::string line) {
  auto g = chats_.lock();
  ChatInfo copy = g.copy_or_bare(chat);
  auto entry = append(g, chat, std::move(line));
  return as_msg(server::ChatHistory{std::move(copy), {std::move(entry)}, true});
}

}  // namespace marnox::testsupport
