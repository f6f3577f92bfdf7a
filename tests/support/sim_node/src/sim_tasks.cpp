// The simulated node's git, task, move and report answers and its attachment chunks.
#include "marnox/testsupport/sim_tasks.hpp"

#include <algorithm>
#include <atomic>

#include <boost/json.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "sim_answer.hpp"
#include "sim_locked.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

Uuid counter_uuid(std::uint32_t n) {
  std::uint8_t b[16] = {0x5e, 0x11, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
  b[12] = static_cast<std::uint8_t>(n >> 24);
  b[13] = static_cast<std::uint8_t>(n >> 16);
  b[14] = static_cast<std::uint8_t>(n >> 8);
  b[15] = static_cast<std::uint8_t>(n);
  return Uuid::from_bytes(b);
}

Uuid next_uuid() {
  static std::atomic<std::uint32_t> n{1};
  return counter_uuid(n++);
}

// The executor and schedule tags of every task record inside `v`, as variant numbers.
void number_task_tags(json::value& v) {
  if (auto* a = v.if_array()) {
    for (auto& e : *a) number_task_tags(e);
    return;
  }
  auto* o = v.if_object();
  if (!o) return;
  if (auto* e = o->if_contains("executor"); e && e->is_object())
    if (auto* k = e->as_object().if_contains("kind"); k && k->is_string()) *k = 0;
  if (auto* s = o->if_contains("schedule"); s && s->is_object())
    if (auto* t = s->as_object().if_contains("type"); t && t->is_string()) {
      const std::string name(t->get_string());
      *t = name == "one_shot" ? 0 : name == "cron" ? 1 : 2;
    }
  for (auto& [k, x] : *o) number_task_tags(x);
}

}  // namespace

protocol::Task SimTasks::make_task(const Uuid& id) {
  protocol::Task t;
  t.id = id;
  t.name = "nightly";
  t.executor = protocol::TaskExecutorShell{"make test"};
  t.working_dir = "/srv/app";
  t.schedule = protocol::TaskScheduleCron{"0 3 * * *"};
  t.status = protocol::TaskStatus::Pending;
  t.created_at = protocol::UtcTime::from_unix_seconds(1767323045);
  return t;
}

protocol::Report SimTasks::make_report(const Uuid& id) {
  protocol::Report r;
  r.id = id;
  r.source = protocol::ReportSource::Agent;
  r.level = protocol::ReportLevel::Info;
  r.title = "build finished";
  r.body = "all green";
  r.created_at = protocol::UtcTime::from_unix_seconds(1767323045);
  r.updated_at = r.created_at;
  return r;
}

std::string SimTasks::text_of(const ServerMessage& msg) {
  bool array_form = false, numbers = false;
  {
    std::lock_guard lk(mu_);
    array_form = array_form_;
    numbers = number_tags_;
  }
  std::string text = protocol::server_message_text(msg);
  if (!array_form && !numbers) return text;
  json::value v = json::parse(text);
  if (numbers) number_task_tags(v);
  if (array_form) {
    // The members in declaration order after the tag; the messages sent this way carry
    // every field, so no position is left out.
    json::array a;
    for (auto& [k, x] : v.as_object()) a.push_back(x);
    v = std::move(a);
  }
  return json::serialize(v);
}

void SimTasks::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }
void SimTasks::set_number_tags(bool on) { sim::locked_set(mu_, number_tags_, on); }
void SimTasks::set_git_status(server::GitStatusResult status) { sim::locked_set(mu_, git_status_, std::move(status)); }
void SimTasks::set_git_failure(std::optional<std::string> message) { sim::locked_set(mu_, git_failure_, std::move(message)); }
void SimTasks::add_task(protocol::Task task) {
  std::lock_guard lk(mu_);
  tasks_.push_back(std::move(task));
}
void SimTasks::add_report(protocol::Report report) {
  std::lock_guard lk(mu_);
  reports_.push_back(std::move(report));
}
void SimTasks::add_attachment(const Uuid& report, const Uuid& attachment, std::string bytes) {
  std::lock_guard lk(mu_);
  attachments_[report.to_string() + "/" + attachment.to_string()] = std::make_shared<const std::string>(std::move(bytes));
}
void SimTasks::set_chunk_fault(SimChunkFault fault) { sim::locked_set(mu_, fault_, std::move(fault)); }
std::vector<std::pair<std::string, std::uint64_t>> SimTasks::chunk_requests() { return sim::locked_copy(mu_, chunk_requests_); }

// One request's answers, gathered and then written in the domain's current form.
struct SimTasks::Answers {
  SimTasks& d;
  std::vector<ServerMessage> msgs;

  void send(ServerMessage m) { msgs.push_back(std::move(m)); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { send(sim::unreadable(type, e)); }
  std::optional<std::string> git_failure() {
    std::lock_guard lk(d.mu_);
    return d.git_failure_;
  }

  void git_status(const client::GitStatus& m) {
    server::GitStatusResult s;
    {
      std::lock_guard lk(d.mu_);
      if (d.git_status_) sim::assign_copy(s, *d.git_status_);
      else s = {Uuid{}, true, "main", "origin/main", 1, 0, {protocol::GitChange{"a.txt", "M", std::nullopt}}, {}, {}};
    }
    s.project_id = m.project_id;
    if (auto failure = git_failure()) send(server::GitError{m.project_id, *failure});
    else send(std::move(s));
  }
  void git_diff(const client::GitDiff& m) {
    send(server::GitDiffResult{m.project_id, m.path, m.staged, "@@ -1 +1 @@\n-a\n+b\n"});
  }
  template <protocol::GitAction A, class M>
  void git_action(const M& m) {
    if (auto failure = git_failure()) send(server::GitActionError{m.project_id, A, *failure});
    else send(server::GitActionResult{m.project_id, A, "done"});
  }
  void create_worktree(const client::CreateWorktree& m) {
    if (auto failure = git_failure()) return send(server::WorktreeError{m.project_id, *failure});
    protocol::WorktreeInfo w{"/srv/worktrees/" + m.short_desc, m.project_id, "wt/" + m.short_desc, "1111", "2222", false,
                             std::nullopt, protocol::UtcTime::from_unix_seconds(1767323045)};
    send(server::WorktreeCreated{std::move(w)});
  }

  void list_tasks(const client::ListTasks&) {
    std::lock_guard lk(d.mu_);
    send(server::TaskList{d.tasks_});
  }
  void create_task(const client::CreateTask& m) {
    protocol::Task t = make_task(next_uuid());
    t.name = m.name;
    sim::assign_copy(t.executor, m.executor);
    t.working_dir = m.working_dir;
    sim::assign_copy(t.schedule, m.schedule);
    t.project_id = m.project_id;
    t.env = m.env;
    t.timeout_seconds = m.timeout_seconds;
    t.max_retries = m.max_retries;
    {
      std::lock_guard lk(d.mu_);
      d.tasks_.push_back(t);
    }
    send(server::TaskCreated{std::move(t)});
  }
  // The task the node holds under `id`, or a stand-in record with that id.
  protocol::Task held_task(const Uuid& id) {
    protocol::Task t = make_task(id);
    std::lock_guard lk(d.mu_);
    for (auto& x : d.tasks_)
      if (x.id == id) sim::assign_copy(t, x);
    return t;
  }
  void update_task(const client::UpdateTask& m) { send(server::TaskUpdated{held_task(m.task_id)}); }
  void cancel_task(const client::CancelTask& m) {
    protocol::Task t = held_task(m.task_id);
    t.status = protocol::TaskStatus::Cancelled;
    send(server::TaskUpdated{std::move(t)});
  }
  void delete_task(const client::DeleteTask& m) { send(server::TaskDeleted{m.task_id}); }
  static protocol::TaskRun finished_run(const Uuid& task) {
    return {counter_uuid(900), task, std::nullopt, 1, protocol::TaskRunStatus::Completed,
            protocol::UtcTime::from_unix_seconds(1767323045), std::nullopt, 0, "ok"};
  }
  void list_task_runs(const client::ListTaskRuns& m) { send(server::TaskRunList{m.task_id, {finished_run(m.task_id)}}); }
  void clear_task_runs(const client::ClearTaskRuns& m) { send(server::TaskRunList{m.task_id, {}}); }
  void trigger_task(const client::TriggerTask& m) {
    protocol::TaskRun run = finished_run(m.task_id);
    run.status = protocol::TaskRunStatus::Running;
    send(server::TaskRunUpdated{std::move(run)});
  }
  void move_task(const client::MoveTask& m) { send(server::TaskMoved{m.operation_id, make_task(m.task_id)}); }
  void abort_task_move(const client::AbortTaskMove& m) { send(server::TaskMoveAborted{m.operation_id, Uuid{}}); }

  void list_reports(const client::ListReports&) {
    std::lock_guard lk(d.mu_);
    const auto unread = std::count_if(d.reports_.begin(), d.reports_.end(), [](const auto& r) { return !r.read; });
    send(server::ReportList{d.reports_, static_cast<std::uint32_t>(unread)});
  }
  void list_report_tags(const client::ListReportTags&) { send(server::ReportTags{{"ci", "nightly"}}); }
  void set_report_state(const client::SetReportState& m) {
    protocol::Report r = make_report(m.report_id);
    if (m.read) r.read = *m.read;
    if (m.pinned) r.pinned = *m.pinned;
    send(server::ReportUpserted{std::move(r)});
  }
  void delete_report(const client::DeleteReport& m) { send(server::ReportDeleted{m.report_id}); }
  void mark_reports_read(const client::MarkReportsRead&) {
    std::vector<Uuid> ids;
    {
      std::lock_guard lk(d.mu_);
      for (auto& r : d.reports_) ids.push_back(r.id);
    }
    send(server::ReportsRead{std::nullopt, std::move(ids)});
  }

  void read_report_attachment_chunk(const client::ReadReportAttachmentChunk& m) {
    std::shared_ptr<const std::string> bytes;
    SimChunkFault fault;
    std::size_t index = 0;
    {
      std::lock_guard lk(d.mu_);
      index = d.chunk_requests_.size();
      d.chunk_requests_.emplace_back(m.request_id, m.offset);
      auto it = d.attachments_.find(m.report_id.to_string() + "/" + m.attachment_id.to_string());
      if (it != d.attachments_.end()) bytes = it->second;
      fault = d.fault_;
    }
    const auto kind = index >= fault.from_request ? fault.kind : SimChunkFault::Kind::None;
    if (!bytes) return send(server::ReportAttachmentChunkError{m.request_id, "attachment not found"});
    if (kind == SimChunkFault::Kind::Error) return send(server::ReportAttachmentChunkError{m.request_id, fault.message});
    if (kind == SimChunkFault::Kind::Silence) return;
    const std::uint64_t want = m.len;
    const std::uint64_t total = bytes->size();
    const std::uint64_t start = std::min(m.offset, total);
    std::uint64_t n = std::min<std::uint64_t>(want, total - start);
    if (kind == SimChunkFault::Kind::Short) n = std::max<std::uint64_t>(std::min<std::uint64_t>(n, 1), n / 2);
    if (kind == SimChunkFault::Kind::EmptyBeforeEnd) n = 0;
    server::ReportAttachmentChunk c;
    c.request_id = m.request_id;
    c.offset = kind == SimChunkFault::Kind::WrongOffset ? m.offset + want : m.offset;
    c.total = kind == SimChunkFault::Kind::ShortTotal && total > 0 ? total - 1 : total;
    c.mime = "application/octet-stream";
    c.data.bytes.assign(bytes->begin() + static_cast<std::ptrdiff_t>(start),
                        bytes->begin() + static_cast<std::ptrdiff_t>(start + n));
    send(std::move(c));
  }
};

bool SimTasks::answer(const std::string& type, const json::object& req, std::vector<SimFrame>& out) {
  using protocol::GitAction;
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::git_status>(),
      sim::answer<&Answers::git_diff>(),
      sim::answer<&Answers::git_action<GitAction::Commit, client::GitCommit>>(),
      sim::answer<&Answers::git_action<GitAction::Push, client::GitPush>>(),
      sim::answer<&Answers::git_action<GitAction::Pull, client::GitPull>>(),
      sim::answer<&Answers::git_action<GitAction::Stage, client::GitStage>>(),
      sim::answer<&Answers::git_action<GitAction::Unstage, client::GitUnstage>>(),
      sim::answer<&Answers::create_worktree>(),
      sim::answer<&Answers::list_tasks>(),
      sim::answer<&Answers::create_task>(),
      sim::answer<&Answers::update_task>(),
      sim::answer<&Answers::cancel_task>(),
      sim::answer<&Answers::delete_task>(),
      sim::answer<&Answers::list_task_runs>(),
      sim::answer<&Answers::clear_task_runs>(),
      sim::answer<&Answers::trigger_task>(),
      sim::answer<&Answers::move_task>(),
      sim::answer<&Answers::abort_task_move>(),
      sim::answer<&Answers::list_reports>(),
      sim::answer<&Answers::list_report_tags>(),
      sim::answer<&Answers::set_report_state>(),
      sim::answer<&Answers::delete_report>(),
      sim::answer<&Answers::mark_reports_read>(),
      sim::answer<&Answers::read_report_attachment_chunk>(),
  };
  Answers a{*this, {}};
  if (!kRows.answer(a, type, req)) return false;
  for (const auto& m : a.msgs) out.push_back(SimFrame{false, text_of(m)});
  return true;
}

}  // namespace marnox::testsupport
