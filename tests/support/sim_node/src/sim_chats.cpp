#include "marnox/testsupport/sim_chats.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/connection.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim;
using protocol::ChatInfo;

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

// One request's answers, under the store's lock, in the form the test set.
struct SimChats::Answers {
  SimChats& d;
  Store::Guard& g;
  bool array;
  std::vector<SimFrame>& out;

  void send(const ServerMessage& m) { out.push_back(SimFrame{false, sim::written(m, array)}); }
  void error(std::string message) { send(as_msg(server::Error{std::move(message)})); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { error(sim::unreadable_text(type, e)); }

  void list_chats(const client::ListChats&) { send(as_msg(server::ChatList{g.all()})); }
  static std::vector<protocol::ChatAttachment> attached(const std::vector<protocol::ChatAttachmentInput>& inputs,
                                                        protocol::UtcTime at) {
    std::vector<protocol::ChatAttachment> out;
    for (const auto& in : inputs)
      out.push_back({SimSessions::random_id(), in.node_id, in.node_label.value_or("this node"), in.path, in.kind, at});
    return out;
  }
  void create_chat(const client::CreateChat& m) {
    ChatInfo c = make(m.title);
    c.project_id = m.project_id;
    c.pinned_node_id = m.pinned_node_id;
    c.runtime_node_id = c.pinned_node_id;
    c.provider = m.provider;
    c.model = m.model;
    c.permission_mode = m.permission_mode;
    c.effort = m.effort;
    c.mcp_servers = m.mcp_servers;
    c.run_as_user = m.run_as_user;
    c.workspace_kind = m.workspace_kind;
    if (m.workspace_dir) c.workspace_dir = *m.workspace_dir;
    c.attachments = attached(m.attachments, c.created_at);
    c.owner = m.owner;
    g.put(c);
    send(as_msg(server::ChatCreated{std::move(c)}));
  }

  // ---- a chat the node holds

  // The chat a request names; none (and the node's refusal sent) when there is none.
  ChatInfo* chat(const Uuid& id) {
    ChatInfo* c = g.find(id);
    if (!c) error("unknown chat " + id.to_string());
    return c;
  }
  void touched(ChatInfo& c) {
    c.updated_at = now();
    send(as_msg(server::ChatUpdated{c}));
  }
  void continued(ChatInfo& c, std::string line) {
    send(as_msg(server::ChatHistory{c, {append(g, c.id, std::move(line))}, true}));
  }

  void open_chat(const client::OpenChat& m) {
    if (auto* c = chat(m.chat_id)) send(as_msg(server::ChatHistory{*c, g.entries(c->id), false}));
  }
  // The chat `id` names, changed by `change` and then sent as updated.
  template <class Change>
  void change_chat(const Uuid& id, Change change) {
    if (auto* c = chat(id)) {
      change(*c);
      touched(*c);
    }
  }
  void rename_chat(const client::RenameChat& m) {
    change_chat(m.chat_id, [&](ChatInfo& c) { c.title = m.title; });
  }
  void rename_chat_workspace(const client::RenameChatWorkspace& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    const std::string& name = m.name;
    // A name is one path segment: nothing that climbs out of the chats folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return error("invalid workspace name");
    c->workspace_dir = c->workspace_dir.substr(0, c->workspace_dir.rfind('/') + 1) + name;
    touched(*c);
  }
  void set_chat_report_tags(const client::SetChatReportTags& m) {
    change_chat(m.chat_id, [&](ChatInfo& c) { c.report_tags = m.tags; });
  }
  void update_chat_settings(const client::UpdateChatSettings& m) {
    change_chat(m.chat_id, [&s = m.settings](ChatInfo& c) {
      c.pinned_node_id = s.pinned_node_id;
      c.model = s.model;
      c.permission_mode = s.permission_mode;
      c.effort = s.effort;
      c.mcp_servers = s.mcp_servers;
      c.run_as_user = s.run_as_user;
    });
  }
  void delete_chat(const client::DeleteChat& m) {
    if (!chat(m.chat_id)) return;
    g.erase(m.chat_id);
    d.screens_.erase(m.chat_id);
    send(as_msg(server::ChatDeleted{m.chat_id}));
  }
  void send_chat_message(const client::SendChatMessage& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    std::string line = "user: " + m.text;
    for (const auto& f : m.files) line += " [" + f.name + "]";
    c->is_working = true;
    touched(*c);
    continued(*c, std::move(line));
  }
  void approve_chat_permissions(const client::ApproveChatPermissions& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    std::string line = "approved:";
    for (const auto& r : m.request_ids) line += " " + r;
    continued(*c, std::move(line));
  }
  void stop_chat(const client::StopChat& m) {
    change_chat(m.chat_id, [](ChatInfo& c) { c.is_working = false; });
  }
  void retry_chat_turn(const client::RetryChatTurn& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    const auto& lines = g.entries(c->id);
    auto last = std::find_if(lines.rbegin(), lines.rend(), [](const auto& e) { return e.line.starts_with("user: "); });
    if (last == lines.rend()) return error("nothing to retry");
    c->is_working = true;
    std::string again = last->line;
    continued(*c, std::move(again));
  }
  void add_chat_attachments(const client::AddChatAttachments& m) {
    change_chat(m.chat_id, [&](ChatInfo& c) {
      for (auto& a : attached(m.items, now())) c.attachments.push_back(std::move(a));
    });
  }
  void remove_chat_attachments(const client::RemoveChatAttachments& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    const auto& ids = m.attachment_ids;
    for (const auto& id : ids)
      if (std::none_of(c->attachments.begin(), c->attachments.end(), [&](const auto& a) { return a.id == id; }))
        return error("unknown attachment " + id.to_string());
    std::erase_if(c->attachments, [&](const auto& a) { return std::find(ids.begin(), ids.end(), a.id) != ids.end(); });
    touched(*c);
  }
  void get_chat_attachment_statuses(const client::GetChatAttachmentStatuses& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    server::ChatAttachmentStatuses r{c->id, {}};
    for (const auto& a : c->attachments) {
      protocol::ChatAttachmentStatus s{a, a.node_id ? protocol::ChatAttachmentAvailability::Fresh
                                                    : protocol::ChatAttachmentAvailability::Local};
      s.file_count = a.kind == protocol::ChatAttachmentKind::File ? 1 : 0;
      r.statuses.push_back(std::move(s));
    }
    send(as_msg(std::move(r)));
  }
  void get_chat_design_screens(const client::GetChatDesignScreens& m) {
    if (auto* c = chat(m.chat_id)) send(as_msg(server::ChatDesignScreens{c->id, d.screens_[c->id]}));
  }
  // The transcript line carries the action's id and outcome as the client wrote them.
  void resolve_assistant_action(const client::ResolveAssistantAction& m, const json::object& raw) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    json::object result{{"type", "marnox_action_result"}};
    if (const auto* a = raw.if_contains("action_id")) result["action_id"] = *a;
    if (const auto* outcome = raw.if_contains("outcome")) result["outcome"] = *outcome;
    continued(*c, json::serialize(result));
  }
  void list_chat_context(const client::ListChatContext& m) {
    auto* c = chat(m.chat_id);
    if (!c) return;
    server::ChatContextListing r{c->id, {}};
    for (const auto& a : c->attachments)
      r.entries.push_back({protocol::ChatAttachmentStatus{a, protocol::ChatAttachmentAvailability::Local}, {}, false});
    send(as_msg(std::move(r)));
  }
  void read_chat_context_file(const client::ReadChatContextFile& m) {
    if (auto* c = chat(m.chat_id)) send(as_msg(server::ChatContextFile{c->id, m.path, "", false, std::nullopt}));
  }
};

bool SimChats::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_chats>(),
      sim::answer<&Answers::create_chat>(),
      sim::answer<&Answers::open_chat>(),
      sim::answer<&Answers::rename_chat>(),
      sim::answer<&Answers::rename_chat_workspace>(),
      sim::answer<&Answers::set_chat_report_tags>(),
      sim::answer<&Answers::update_chat_settings>(),
      sim::answer<&Answers::delete_chat>(),
      sim::answer<&Answers::send_chat_message>(),
      sim::answer<&Answers::approve_chat_permissions>(),
      sim::answer<&Answers::stop_chat>(),
      sim::answer<&Answers::retry_chat_turn>(),
      sim::answer<&Answers::add_chat_attachments>(),
      sim::answer<&Answers::remove_chat_attachments>(),
      sim::answer<&Answers::get_chat_attachment_statuses>(),
      sim::answer<&Answers::get_chat_design_screens>(),
      sim::answer<&Answers::resolve_assistant_action>(),
      sim::answer<&Answers::list_chat_context>(),
      sim::answer<&Answers::read_chat_context_file>(),
  };
  if (!kRows.takes(type)) return false;
  auto g = chats_.lock();
  requests_[type].push_back(o);
  const SimChatForm form = form_;
  if (form.silent) return true;
  Answers a{*this, g, form.array, out};
  if (form.refuse) a.error(*form.refuse);
  else kRows.answer(a, type, o);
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
