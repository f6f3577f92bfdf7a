#include "marnox/testsupport/sim_sessions.hpp"

#include <gnutls/crypto.h>

#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/domains.hpp"

#include <algorithm>
#include <thread>
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim;
using protocol::SessionInfo;

std::string text_of(const ServerMessage& m) { return protocol::server_message_text(m); }

// Request members, read leniently: a member of the wrong type counts as missing. The
// client's own tests check what it sends; the node only has to answer sensibly.
bool flag(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}
std::vector<std::string> strings(const json::object& o, const char* key) {
  std::vector<std::string> out;
  const auto* v = o.if_contains(key);
  if (!v || !v->is_array()) return out;
  for (const auto& x : v->get_array())
    if (x.is_string()) out.emplace_back(x.get_string());
  return out;
}
std::optional<protocol::ClientIdentity> identity(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  auto r = protocol::from_json_value<protocol::ClientIdentity>(*v);
  if (!r) return std::nullopt;
  return *r;
}
template <class E>
std::optional<E> enumeration(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  if (!v) return std::nullopt;
  auto r = protocol::from_json_value<E>(*v);
  if (!r) return std::nullopt;
  return *r;
}

std::string replace_id(std::string text, const Uuid& id) {
  for (std::size_t at; (at = text.find("{id}")) != std::string::npos;) text.replace(at, 4, id.to_string());
  return text;
}

}  // namespace

SimSessions::SimSessions() = default;

SimSessions::Held SimSessions::held(SessionInfo info) {
  Held h;
  h.info = std::move(info);
  return h;
}

Uuid SimSessions::random_id() {
  Uuid u;
  gnutls_rnd(GNUTLS_RND_NONCE, u.bytes.data(), u.bytes.size());
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3f) | 0x80);
  return u;
}

SessionInfo SimSessions::make(const std::string& working_dir, protocol::SessionMode mode) {
  SessionInfo s;
  s.id = random_id();
  s.mode = mode;
  s.working_dir = working_dir;
  s.created_at = now();
  s.last_active = s.created_at;
  return s;
}

SimSessions::Held* SimSessions::find(const Uuid& id) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.info.id == id; });
  return it == held_.end() ? nullptr : &*it;
}

std::vector<SessionInfo> SimSessions::sessions() {
  std::lock_guard lk(mu_);
  std::vector<SessionInfo> out;
  for (const auto& h : held_) out.push_back(h.info);
  return out;
}

std::optional<SessionInfo> SimSessions::session(const Uuid& id) {
  std::lock_guard lk(mu_);
  if (auto* h = find(id)) return h->info;
  return std::nullopt;
}

void SimSessions::add(SessionInfo session) {
  std::lock_guard lk(mu_);
  if (auto* h = find(session.id)) h->info = std::move(session);
  else held_.push_back(held(std::move(session)));
}

bool SimSessions::attached(const Uuid& id) {
  std::lock_guard lk(mu_);
  auto* h = find(id);
  return h && h->attached;
}

bool SimSessions::subscribed(const Uuid& id) {
  std::lock_guard lk(mu_);
  auto* h = find(id);
  return h && h->subscribed;
}

void SimSessions::set_create_reply(SimCreateReply reply) { sim::locked_set(mu_, create_, std::move(reply)); }
void SimSessions::set_kill_reply(SimKillReply reply) { sim::locked_set(mu_, kill_, std::move(reply)); }
void SimSessions::set_file_error(std::optional<std::string> message) { sim::locked_set(mu_, file_error_, std::move(message)); }
void SimSessions::set_login_required(std::vector<protocol::AgentProvider> providers, bool needs_code) {
  std::lock_guard lk(mu_);
  login_providers_ = std::move(providers);
  login_needs_code_ = needs_code;
}
void SimSessions::set_os_users(std::string node_id, std::vector<protocol::OsUserInfo> users) {
  std::lock_guard lk(mu_);
  users_node_ = std::move(node_id);
  users_ = std::move(users);
}
void SimSessions::set_processes(std::vector<protocol::ProcessInfo> processes) { sim::locked_set(mu_, processes_, std::move(processes)); }
void SimSessions::set_daemon_log(std::string node_id, std::vector<std::string> lines) {
  std::lock_guard lk(mu_);
  log_node_ = std::move(node_id);
  log_lines_ = std::move(lines);
}
void SimSessions::set_history(const Uuid& id, std::vector<std::string> rows, std::uint64_t generation) {
  std::lock_guard lk(mu_);
  if (auto* h = find(id)) {
    h->history = std::move(rows);
    h->generation = generation;
  }
}

std::string SimSessions::output_frame(const Uuid& id, std::uint64_t seq, std::string_view bytes) {
  std::string f;
  f.reserve(protocol::kBinaryFrameHeader + bytes.size());
  f.push_back('\x01');
  f.append(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((seq >> (8 * i)) & 0xff));
  f.append(bytes);
  return f;
}

std::string SimSessions::append_output(const Uuid& id, std::string bytes) {
  std::lock_guard lk(mu_);
  auto* h = find(id);
  if (!h) return output_frame(id, 0, bytes);
  h->output.push_back(bytes);
  h->info.last_active = now();
  return output_frame(id, h->output.size(), bytes);
}

std::uint64_t SimSessions::last_seq(const Uuid& id) {
  std::lock_guard lk(mu_);
  auto* h = find(id);
  return h ? h->output.size() : 0;
}

SessionInfo SimSessions::create_from(const json::object& o) {
  SessionInfo s = make(str(o, "working_dir").value_or(""), enumeration<protocol::SessionMode>(o, "mode").value_or(protocol::SessionMode::Pty));
  s.name = str(o, "name");
  s.project_id = uuid(o, "project_id");
  s.run_as_user = str(o, "run_as_user");
  s.command = str(o, "command");
  s.node_id = uuid(o, "node_id");
  if (s.command) {
    std::optional<std::vector<std::string>> args;
    if (o.if_contains("arguments") && o.at("arguments").is_array()) args = strings(o, "arguments");
    s.kind = protocol::TerminalKindShell{*s.command, std::move(args)};
  }
  s.provider = enumeration<protocol::AgentProvider>(o, "provider").value_or(protocol::AgentProvider::Claude);
  s.hidden = flag(o, "hidden");
  s.tags = strings(o, "tags");
  s.owner = identity(o, "owner");
  if (auto c = number(o, "cols"); c && *c <= 0xffff) s.pty_cols = static_cast<std::uint16_t>(*c);
  if (auto r = number(o, "rows"); r && *r <= 0xffff) s.pty_rows = static_cast<std::uint16_t>(*r);
  return s;
}

void SimSessions::set_listing(std::optional<std::string> parent, std::vector<std::string> entries) {
  std::lock_guard lk(mu_);
  listing_parent_ = std::move(parent);
  listing_entries_ = std::move(entries);
}

void SimSessions::set_side_reply(SimSideReply reply) { sim::locked_set(mu_, side_, std::move(reply)); }

std::vector<SimSessions::Arrival> SimSessions::arrivals(const std::string& type) {
  std::lock_guard lk(mu_);
  std::vector<Arrival> out;
  for (const auto& a : arrivals_)
    if (a.type == type) out.push_back(a);
  return out;
}

bool SimSessions::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  auto text = [&](const ServerMessage& m) { out.push_back(SimFrame{false, text_of(m)}); };
  auto error = [&](std::string message) { text(as_msg(server::Error{std::move(message)})); };
  {
    std::lock_guard lk(mu_);
    arrivals_.push_back(Arrival{std::chrono::steady_clock::now(), type, o});
  }

  if (type == "list_directory" || type == "list_processes") {
    SimSideReply reply;
    {
      std::lock_guard lk(mu_);
      reply = side_;
    }
    if (reply.pushes_first) {
      text(as_msg(server::SessionList{sessions()}));
      text(as_msg(server::ClusterActionAck{"trigger_sync", true, "queued"}));
    }
    switch (reply.mode) {
      case SimSideReply::Mode::Answer:
        if (type == "list_processes") {
          std::lock_guard lk(mu_);
          text(as_msg(server::ProcessList{processes_}));
        } else {
          std::lock_guard lk(mu_);
          text(as_msg(server::DirectoryListing{str(o, "path").value_or(""), listing_parent_, listing_entries_}));
        }
        break;
      case SimSideReply::Mode::Error:
        error(reply.error_text);
        break;
      case SimSideReply::Mode::Unexpected:
        text(login_prompt(random_id(), "https://login.example.invalid/device", std::string("SECRET-LOGIN-CODE"), true));
        break;
      case SimSideReply::Mode::UnknownTag:
        out.push_back(SimFrame{false, R"({"type":"zz_side","code":"SECRET-LOGIN-CODE"})"});
        break;
      case SimSideReply::Mode::Close:
        out.push_back(SimFrame{false, {}, true});
        break;
      case SimSideReply::Mode::Silence:
        break;
      case SimSideReply::Mode::CutMidFrame:
      case SimSideReply::Mode::StallMidFrame: {
        std::lock_guard lk(mu_);
        SimFrame f{false, type == "list_processes"
                              ? text_of(as_msg(server::ProcessList{processes_}))
                              : text_of(as_msg(server::DirectoryListing{str(o, "path").value_or(""), listing_parent_,
                                                                         listing_entries_}))};
        f.cut = true;
        f.hold_open = reply.mode == SimSideReply::Mode::StallMidFrame;
        out.push_back(std::move(f));
        break;
      }
    }
    return true;
  }

  if (type == "new_session" || type == "adopt_session") {
    SimCreateReply reply;
    {
      std::lock_guard lk(mu_);
      reply = create_;
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    if (reply.mode == SimCreateReply::Mode::Silence) return true;
    if (reply.mode == SimCreateReply::Mode::Error) {
      error(replace_id(reply.error_text, random_id()));
      return true;
    }
    SessionInfo s;
    if (type == "new_session") {
      s = create_from(o);
    } else {
      s = make(str(o, "working_dir").value_or("/"), protocol::SessionMode::Adopted);
      s.name = str(o, "name");
      if (auto pid = number(o, "pid"); pid && *pid <= 0xffffffffu) s.adopted_pid = static_cast<std::uint32_t>(*pid);
    }
    bool login = false;
    bool needs_code = true;
    {
      std::lock_guard lk(mu_);
      held_.push_back(held(s));
      login = s.mode == protocol::SessionMode::Sdk &&
              std::find(login_providers_.begin(), login_providers_.end(), s.provider) != login_providers_.end();
      needs_code = login_needs_code_;
    }
    text(as_msg(server::SessionCreated{s}));
    if (login) {
      text(as_msg(server::AgentAuthRequired{s.id, s.run_as_user, s.working_dir, s.provider,
                                            "the agent is not logged in"}));
      text(login_prompt(s.id, "https://login.example.invalid/device", needs_code ? std::optional<std::string>("ABCD-1234") : std::nullopt,
                        needs_code));
    }
    return true;
  }

  if (type == "kill_session") {
    const auto id = uuid(o, "session_id");
    if (!id) return error("invalid session id"), true;
    std::optional<std::string> refusal;
    bool silent = false;
    {
      std::lock_guard lk(mu_);
      if (kill_.refusals > 0) {
        --kill_.refusals;
        refusal = replace_id(kill_.refusal_text, *id);
      }
      silent = kill_.silent;
    }
    if (refusal) return error(*refusal), true;
    if (silent) return true;
    bool known = false;
    {
      std::lock_guard lk(mu_);
      known = find(*id) != nullptr;
      std::erase_if(held_, [&](const Held& h) { return h.info.id == *id; });
    }
    if (known) text(as_msg(server::SessionKilled{*id}));
    else text(as_msg(server::SessionUnknown{*id}));
    return true;
  }

  if (type == "list_sessions") {
    text(as_msg(server::SessionList{sessions()}));
    return true;
  }

  if (type == "attach" || type == "detach") {
    const auto id = uuid(o, "session_id");
    if (!id) return error("invalid session id"), true;
    {
      std::lock_guard lk(mu_);
      if (auto* h = find(*id)) {
        if (h->attached != (type == "attach"))
          h->info.attached_clients = type == "attach" ? h->info.attached_clients + 1 : h->info.attached_clients - 1;
        h->attached = type == "attach";
      }
    }
    if (type == "attach") text(as_msg(server::Attached{*id}));
    else text(as_msg(server::Detached{*id}));
    return true;
  }

  if (type == "open_session" || type == "close_session" || type == "send_input" || type == "send_pty_input" ||
      type == "set_session_attention") {
    return true;  // recorded; nothing to answer
  }

  if (type == "subscribe_output" || type == "unsubscribe_output") {
    const auto id = uuid(o, "session_id");
    if (!id) return true;
    std::lock_guard lk(mu_);
    auto* h = find(*id);
    if (!h) return true;
    h->subscribed = type == "subscribe_output";
    if (!h->subscribed) return true;
    const std::uint64_t from = number(o, "from_seq").value_or(0);
    for (std::size_t i = 0; i < h->output.size(); ++i)
      if (i + 1 >= from) out.push_back(SimFrame{true, output_frame(*id, i + 1, h->output[i])});
    return true;
  }

  if (type == "get_session_history") {
    const auto id = uuid(o, "session_id");
    const auto request = uuid(o, "request_id");
    if (!id || !request) return true;
    server::SessionHistory m;
    m.session_id = *id;
    m.request_id = *request;
    {
      std::lock_guard lk(mu_);
      if (auto* h = find(*id)) {
        const std::uint64_t total = h->history.size();
        std::uint64_t n = total;
        if (auto tail = number(o, "tail_rows")) n = std::min(n, *tail);
        else if (auto limit = number(o, "limit")) n = std::min(n, *limit);
        m.lines.assign(h->history.end() - static_cast<std::ptrdiff_t>(n), h->history.end());
        m.snapshot_cols = h->info.pty_cols;
        m.snapshot_rows = h->info.pty_rows;
        m.last_seq = h->output.size();
        m.more = n < total;
        m.total_rows = total;
        m.start_row = total - n;
        m.generation = h->generation;
      }
    }
    text(as_msg(std::move(m)));
    return true;
  }

  if (type == "get_session_history_page") {
    const auto id = uuid(o, "session_id");
    if (!id) return true;
    server::SessionHistoryPage m;
    m.session_id = *id;
    const std::uint64_t generation = number(o, "generation").value_or(0);
    const std::uint64_t before = number(o, "before_row").value_or(0);
    const std::uint64_t max_rows = number(o, "max_rows").value_or(0);
    {
      std::lock_guard lk(mu_);
      if (auto* h = find(*id)) {
        const std::uint64_t total = h->history.size();
        const std::uint64_t end = std::min(before, total);
        const std::uint64_t start = end > max_rows ? end - max_rows : 0;
        m.generation = h->generation;
        m.total_rows = total;
        m.start_row = start;
        m.stale = generation != h->generation;
        if (!m.stale)
          m.lines.assign(h->history.begin() + static_cast<std::ptrdiff_t>(start),
                         h->history.begin() + static_cast<std::ptrdiff_t>(end));
      } else {
        m.stale = true;
      }
    }
    text(as_msg(std::move(m)));
    return true;
  }

  if (type == "resize_pty") {
    const auto id = uuid(o, "session_id");
    const auto request = uuid(o, "request_id");
    if (!id || !request) return true;
    const auto cols = static_cast<std::uint16_t>(std::min<std::uint64_t>(number(o, "cols").value_or(0), 0xffff));
    const auto rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(number(o, "rows").value_or(0), 0xffff));
    protocol::PtyResizeStatus status = protocol::PtyResizeStatus::NotFound;
    std::uint64_t seq = 0;
    {
      std::lock_guard lk(mu_);
      if (auto* h = find(*id)) {
        status = h->info.pty_cols == cols && h->info.pty_rows == rows ? protocol::PtyResizeStatus::Unchanged
                                                                     : protocol::PtyResizeStatus::Applied;
        h->info.pty_cols = cols;
        h->info.pty_rows = rows;
        seq = h->output.size();
      }
    }
    if (status == protocol::PtyResizeStatus::Applied) text(as_msg(server::PtyResizeBoundary{*id, seq, cols, rows, *request}));
    text(as_msg(server::PtyResizeResult{*id, *request, status, cols, rows,
                                        status == protocol::PtyResizeStatus::NotFound
                                            ? std::optional<std::string>("no such session")
                                            : std::nullopt}));
    return true;
  }

  if (type == "rename_session" || type == "tag_session" || type == "claim_session") {
    const auto id = uuid(o, "session_id");
    if (!id) return error("invalid session id"), true;
    std::optional<ServerMessage> reply;
    {
      std::lock_guard lk(mu_);
      auto* h = find(*id);
      if (!h) {
        reply = as_msg(server::SessionUnknown{*id});
      } else if (type == "rename_session") {
        h->info.name = str(o, "name").value_or("");
        reply = as_msg(server::SessionUpdated{h->info});
      } else if (type == "tag_session") {
        h->info.tags = strings(o, "tags");
        reply = as_msg(server::SessionTagsUpdated{*id, h->info.tags});
      } else {
        h->info.claimed_by = str(o, "client_name").value_or("client");
        h->info.claim_id = "claim-" + std::to_string(++claims_);
        h->info.claim_holder = identity(o, "holder");
        reply = as_msg(server::SessionClaimed{*id, h->info.claimed_by, h->info.claim_id, h->info.claim_holder});
      }
    }
    text(*reply);
    return true;
  }

  if (type == "save_session_file") {
    const auto id = uuid(o, "session_id");
    const std::string request = str(o, "request_id").value_or("");
    const std::string filename = str(o, "filename").value_or("");
    std::optional<std::string> failure;
    {
      std::lock_guard lk(mu_);
      failure = file_error_;
      if (!failure && (!id || !find(*id))) failure = "unknown session";
    }
    const Uuid session = id.value_or(Uuid{});
    if (failure) text(as_msg(server::SessionFileError{session, request, *failure}));
    else text(as_msg(server::SessionFileSaved{session, request, "/tmp/sim-attachments/" + filename}));
    return true;
  }

  if (type == "list_os_users") {
    std::lock_guard lk(mu_);
    text(as_msg(server::OsUserList{str(o, "node_id").value_or(users_node_), users_}));
    return true;
  }

  if (type == "get_daemon_log") {
    std::lock_guard lk(mu_);
    std::vector<std::string> lines = log_lines_;
    if (auto n = number(o, "lines"); n && *n < lines.size())
      lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(*n));
    text(as_msg(server::DaemonLog{str(o, "node_id").value_or(log_node_), std::move(lines)}));
    return true;
  }

  return false;
}

// ---- unasked messages ----------------------------------------------------------------------------

ServerMessage SimSessions::created(SessionInfo session) {
  add(session);
  return as_msg(server::SessionCreated{std::move(session)});
}

ServerMessage SimSessions::updated(const Uuid& id) {
  auto s = session(id);
  return as_msg(server::SessionUpdated{s.value_or(SessionInfo{id})});
}

ServerMessage SimSessions::killed(const Uuid& id) {
  {
    std::lock_guard lk(mu_);
    std::erase_if(held_, [&](const Held& h) { return h.info.id == id; });
  }
  return as_msg(server::SessionKilled{id});
}

ServerMessage SimSessions::completed(const Uuid& id, std::optional<std::int32_t> exit_code) {
  return as_msg(server::SessionCompleted{id, exit_code});
}

ServerMessage SimSessions::lost(const Uuid& id, std::optional<Uuid> node_id) {
  return as_msg(server::SessionLost{id, node_id});
}

ServerMessage SimSessions::agent_idle(const Uuid& id, std::string detail) {
  auto s = session(id);
  return as_msg(server::AgentIdle{id, std::nullopt, s ? s->name : std::nullopt, s ? s->working_dir : std::string("/"),
                                  std::move(detail)});
}

ServerMessage SimSessions::attention(const Uuid& id, std::string reason, std::string prompt) {
  {
    std::lock_guard lk(mu_);
    if (auto* h = find(id)) {
      h->info.awaiting_input = true;
      h->info.attention_reason = std::move(reason);
      h->info.attention_prompt = std::move(prompt);
    }
  }
  return updated(id);
}

ServerMessage SimSessions::login_prompt(const Uuid& id, std::string url, std::optional<std::string> user_code,
                                        bool needs_code) {
  auto s = session(id);
  return as_msg(server::AgentLoginPrompt{id, s ? s->provider : protocol::AgentProvider::Claude, std::move(url),
                                         std::move(user_code), needs_code});
}

ServerMessage SimSessions::login_completed(const Uuid& id, bool success, std::optional<std::int32_t> exit_code) {
  return as_msg(server::AgentLoginCompleted{id, success, exit_code});
}

ServerMessage SimSessions::terminal_opened(SessionInfo session) {
  add(session);
  return as_msg(server::TerminalOpened{std::move(session)});
}

ServerMessage SimSessions::agent_event(const Uuid& run_id, protocol::AgentEvent event) {
  return as_msg(server::AgentEvent{run_id, std::move(event)});
}

}  // namespace marnox::testsupport
