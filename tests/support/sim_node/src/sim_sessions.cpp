#include "marnox/testsupport/sim_sessions.hpp"

#include <gnutls/crypto.h>

#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/sessions.hpp"

#include <algorithm>
#include <thread>
#include "marnox/testsupport/sim_store.hpp"
#include "sim_answer.hpp"
#include "sim_arrival.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using namespace sim;
using protocol::SessionInfo;

std::string text_of(const ServerMessage& m) { return protocol::server_message_text(m); }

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

SimSessions::HeldStore SimSessions::store() { return sim::store(held_, HeldId{}); }
SimSessions::Held* SimSessions::find(const Uuid& id) { return store().find(id); }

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

std::vector<std::chrono::steady_clock::time_point> SimSessions::arrival_times(const std::string& type) {
  std::lock_guard lk(mu_);
  std::vector<std::chrono::steady_clock::time_point> out;
  for (const auto& a : arrivals_)
    if (a.type == type) out.push_back(a.at);
  return out;
}

// One request's answers. Each row takes the domain's mutex for what it reads or changes,
// and lets go of it before a delay the test asked for.
struct SimSessions::Answers : sim::Frames {
  SimSessions& d;

  // The side channel's one question (list_directory, list_processes), as the test set it.
  void side(bool processes, const std::string& path) {
    SimSideReply reply;
    {
      std::lock_guard lk(d.mu_);
      reply = d.side_;
    }
    if (reply.pushes_first) {
      send(as_msg(server::SessionList{d.sessions()}));
      send(as_msg(server::ClusterActionAck{"trigger_sync", true, "queued"}));
    }
    const auto answer = [&] {
      std::lock_guard lk(d.mu_);
      return processes ? text_of(as_msg(server::ProcessList{d.processes_}))
                       : text_of(as_msg(server::DirectoryListing{path, d.listing_parent_, d.listing_entries_}));
    };
    switch (reply.mode) {
      case SimSideReply::Mode::Answer: text(answer()); break;
      case SimSideReply::Mode::Error: error(reply.error_text); break;
      case SimSideReply::Mode::Unexpected:
        send(d.login_prompt(random_id(), "https://login.example.invalid/device", std::string("SECRET-LOGIN-CODE"), true));
        break;
      case SimSideReply::Mode::UnknownTag: text(R"({"type":"zz_side","code":"SECRET-LOGIN-CODE"})"); break;
      case SimSideReply::Mode::Close: out.push_back(SimFrame{false, {}, true}); break;
      case SimSideReply::Mode::Silence: break;
      case SimSideReply::Mode::CutMidFrame:
      case SimSideReply::Mode::StallMidFrame: {
        SimFrame f{false, answer()};
        f.cut = true;
        f.hold_open = reply.mode == SimSideReply::Mode::StallMidFrame;
        out.push_back(std::move(f));
        break;
      }
    }
  }
  void list_directory(const client::ListDirectory& m) { side(false, m.path); }
  void list_processes(const client::ListProcesses&) { side(true, ""); }

  // A new session as the create reply the test set allows: made by `make` once it does.
  template <class Make>
  void create(Make make) {
    SimCreateReply reply;
    {
      std::lock_guard lk(d.mu_);
      reply = d.create_;
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    if (reply.mode == SimCreateReply::Mode::Silence) return;
    if (reply.mode == SimCreateReply::Mode::Error) return error(replace_id(reply.error_text, random_id()));
    const SessionInfo s = make();
    bool login = false;
    bool needs_code = true;
    {
      std::lock_guard lk(d.mu_);
      d.held_.push_back(held(s));
      login = s.mode == protocol::SessionMode::Sdk &&
              std::find(d.login_providers_.begin(), d.login_providers_.end(), s.provider) != d.login_providers_.end();
      needs_code = d.login_needs_code_;
    }
    send(as_msg(server::SessionCreated{s}));
    if (login) {
      send(as_msg(server::AgentAuthRequired{s.id, s.run_as_user, s.working_dir, s.provider, "the agent is not logged in"}));
      send(d.login_prompt(s.id, "https://login.example.invalid/device",
                          needs_code ? std::optional<std::string>("ABCD-1234") : std::nullopt, needs_code));
    }
  }
  void new_session(const client::NewSession& m) {
    create([&] {
      SessionInfo s = make(m.working_dir, m.mode);
      s.name = m.name;
      s.project_id = m.project_id;
      s.run_as_user = m.run_as_user;
      s.command = m.command;
      s.node_id = m.node_id;
      if (s.command) s.kind = protocol::TerminalKindShell{*s.command, m.arguments};
      s.provider = m.provider;
      s.hidden = m.hidden;
      s.tags = m.tags;
      s.owner = m.owner;
      if (m.cols) s.pty_cols = *m.cols;
      if (m.rows) s.pty_rows = *m.rows;
      return s;
    });
  }
  void adopt_session(const client::AdoptSession& m) {
    create([&] {
      SessionInfo s = make(m.working_dir.value_or("/"), protocol::SessionMode::Adopted);
      s.name = m.name;
      s.adopted_pid = m.pid;
      return s;
    });
  }

  void kill_session(const client::KillSession& m) {
    const Uuid& id = m.session_id;
    std::optional<std::string> refusal;
    bool silent = false;
    {
      std::lock_guard lk(d.mu_);
      if (d.kill_.refusals > 0) {
        --d.kill_.refusals;
        refusal = replace_id(d.kill_.refusal_text, id);
      }
      silent = d.kill_.silent;
    }
    if (refusal) return error(*refusal);
    if (silent) return;
    bool known = false;
    {
      std::lock_guard lk(d.mu_);
      known = d.store().erase(id);
    }
    if (known) send(as_msg(server::SessionKilled{id}));
    else send(as_msg(server::SessionUnknown{id}));
  }

  void list_sessions(const client::ListSessions&) { send(as_msg(server::SessionList{d.sessions()})); }

  void attached(const Uuid& id, bool on) {
    std::lock_guard lk(d.mu_);
    if (auto* h = d.find(id)) {
      if (h->attached != on) h->info.attached_clients = on ? h->info.attached_clients + 1 : h->info.attached_clients - 1;
      h->attached = on;
    }
  }
  void attach(const client::Attach& m) {
    attached(m.session_id, true);
    send(as_msg(server::Attached{m.session_id}));
  }
  void detach(const client::Detach& m) {
    attached(m.session_id, false);
    send(as_msg(server::Detached{m.session_id}));
  }

  // Recorded among the arrivals; nothing to answer.
  template <class M>
  void taken(const M&) {}

  void subscribe_output(const client::SubscribeOutput& m) {
    std::lock_guard lk(d.mu_);
    auto* h = d.find(m.session_id);
    if (!h) return;
    h->subscribed = true;
    const std::uint64_t from = m.from_seq.value_or(0);
    for (std::size_t i = 0; i < h->output.size(); ++i)
      if (i + 1 >= from) out.push_back(SimFrame{true, output_frame(m.session_id, i + 1, h->output[i])});
  }
  void unsubscribe_output(const client::UnsubscribeOutput& m) {
    std::lock_guard lk(d.mu_);
    if (auto* h = d.find(m.session_id)) h->subscribed = false;
  }

  void get_session_history(const client::GetSessionHistory& m) {
    server::SessionHistory r;
    r.session_id = m.session_id;
    r.request_id = m.request_id;
    {
      std::lock_guard lk(d.mu_);
      if (auto* h = d.find(m.session_id)) {
        const std::uint64_t total = h->history.size();
        std::uint64_t n = total;
        if (m.tail_rows) n = std::min<std::uint64_t>(n, *m.tail_rows);
        else if (m.limit) n = std::min(n, *m.limit);
        r.lines.assign(h->history.end() - static_cast<std::ptrdiff_t>(n), h->history.end());
        r.snapshot_cols = h->info.pty_cols;
        r.snapshot_rows = h->info.pty_rows;
        r.last_seq = h->output.size();
        r.more = n < total;
        r.total_rows = total;
        r.start_row = total - n;
        r.generation = h->generation;
      }
    }
    send(as_msg(std::move(r)));
  }

  void get_session_history_page(const client::GetSessionHistoryPage& m) {
    server::SessionHistoryPage r;
    r.session_id = m.session_id;
    {
      std::lock_guard lk(d.mu_);
      if (auto* h = d.find(m.session_id)) {
        const std::uint64_t total = h->history.size();
        const std::uint64_t end = std::min(m.before_row, total);
        const std::uint64_t start = end > m.max_rows ? end - m.max_rows : 0;
        r.generation = h->generation;
        r.total_rows = total;
        r.start_row = start;
        r.stale = m.generation != h->generation;
        if (!r.stale)
          r.lines.assign(h->history.begin() + static_cast<std::ptrdiff_t>(start),
                         h->history.begin() + static_cast<std::ptrdiff_t>(end));
      } else {
        r.stale = true;
      }
    }
    send(as_msg(std::move(r)));
  }

  void resize_pty(const client::ResizePty& m) {
    protocol::PtyResizeStatus status = protocol::PtyResizeStatus::NotFound;
    std::uint64_t seq = 0;
    {
      std::lock_guard lk(d.mu_);
      if (auto* h = d.find(m.session_id)) {
        status = h->info.pty_cols == m.cols && h->info.pty_rows == m.rows ? protocol::PtyResizeStatus::Unchanged
                                                                         : protocol::PtyResizeStatus::Applied;
        h->info.pty_cols = m.cols;
        h->info.pty_rows = m.rows;
        seq = h->output.size();
      }
    }
    if (status == protocol::PtyResizeStatus::Applied)
      send(as_msg(server::PtyResizeBoundary{m.session_id, seq, m.cols, m.rows, m.request_id}));
    send(as_msg(server::PtyResizeResult{m.session_id, m.request_id, status, m.cols, m.rows,
                                        status == protocol::PtyResizeStatus::NotFound
                                            ? std::optional<std::string>("no such session")
                                            : std::nullopt}));
  }

  // A change to a session the node holds: `change` gives its answer; an unknown session's is
  // session_unknown.
  template <class Change>
  void change_session(const Uuid& id, Change change) {
    std::optional<ServerMessage> reply;
    {
      std::lock_guard lk(d.mu_);
      auto* h = d.find(id);
      reply = h ? change(*h) : as_msg(server::SessionUnknown{id});
    }
    send(*reply);
  }
  void rename_session(const client::RenameSession& m) {
    change_session(m.session_id, [&](Held& h) {
      h.info.name = m.name;
      return as_msg(server::SessionUpdated{h.info});
    });
  }
  void tag_session(const client::TagSession& m) {
    change_session(m.session_id, [&](Held& h) {
      h.info.tags = m.tags;
      return as_msg(server::SessionTagsUpdated{m.session_id, h.info.tags});
    });
  }
  void claim_session(const client::ClaimSession& m) {
    change_session(m.session_id, [&](Held& h) {
      h.info.claimed_by = m.client_name.value_or("client");
      h.info.claim_id = "claim-" + std::to_string(++d.claims_);
      h.info.claim_holder = m.holder;
      return as_msg(server::SessionClaimed{m.session_id, h.info.claimed_by, h.info.claim_id, h.info.claim_holder});
    });
  }

  void save_session_file(const client::SaveSessionFile& m) {
    std::optional<std::string> failure;
    {
      std::lock_guard lk(d.mu_);
      failure = d.file_error_;
      if (!failure && !d.find(m.session_id)) failure = "unknown session";
    }
    if (failure) send(as_msg(server::SessionFileError{m.session_id, m.request_id, *failure}));
    else send(as_msg(server::SessionFileSaved{m.session_id, m.request_id, "/tmp/sim-attachments/" + m.filename}));
  }

  void list_os_users(const client::ListOsUsers& m) {
    std::lock_guard lk(d.mu_);
    send(as_msg(server::OsUserList{m.node_id.value_or(d.users_node_), d.users_}));
  }

  void get_daemon_log(const client::GetDaemonLog& m) {
    std::lock_guard lk(d.mu_);
    std::vector<std::string> lines = d.log_lines_;
    if (m.lines && *m.lines < lines.size()) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(*m.lines));
    send(as_msg(server::DaemonLog{m.node_id.value_or(d.log_node_), std::move(lines)}));
  }
};

bool SimSessions::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_directory>(),
      sim::answer<&Answers::list_processes>(),
      sim::answer<&Answers::new_session>(),
      sim::answer<&Answers::adopt_session>(),
      sim::answer<&Answers::kill_session>(),
      sim::answer<&Answers::list_sessions>(),
      sim::answer<&Answers::attach>(),
      sim::answer<&Answers::detach>(),
      sim::answer<&Answers::taken<client::OpenSession>>(),
      sim::answer<&Answers::taken<client::CloseSession>>(),
      sim::answer<&Answers::taken<client::SendInput>>(),
      sim::answer<&Answers::taken<client::SendPtyInput>>(),
      sim::answer<&Answers::taken<client::SetSessionAttention>>(),
      sim::answer<&Answers::subscribe_output>(),
      sim::answer<&Answers::unsubscribe_output>(),
      sim::answer<&Answers::get_session_history>(),
      sim::answer<&Answers::get_session_history_page>(),
      sim::answer<&Answers::resize_pty>(),
      sim::answer<&Answers::rename_session>(),
      sim::answer<&Answers::tag_session>(),
      sim::answer<&Answers::claim_session>(),
      sim::answer<&Answers::save_session_file>(),
      sim::answer<&Answers::list_os_users>(),
      sim::answer<&Answers::get_daemon_log>(),
  };
  {
    // The time it came, not the time the mutex was free.
    const auto at = sim::message_arrival();
    std::lock_guard lk(mu_);
    arrivals_.push_back(Arrival{at, type, o});
  }
  Answers a{{out}, *this};
  return kRows.answer(a, type, o);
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
    store().erase(id);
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
