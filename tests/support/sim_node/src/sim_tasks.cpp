// The simulated node's git, task, move and report answers and its attachment chunks.
#include "marnox/testsupport/sim_tasks.hpp"

#include <algorithm>
#include <atomic>

#include <boost/json.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "sim_locked.hpp"

namespace marnox::testsupport {

namespace json = boost::json;
namespace server = protocol::server;
namespace client = protocol::client;
using protocol::ServerMessage;
using protocol::Uuid;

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

std::string text_field(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

Uuid uuid_field(const json::object& o, std::string_view key) {
  auto id = Uuid::parse(text_field(o, key));
  return id ? *id : Uuid{};
}

// The executor and schedule tags of every task record inside `v`, as variant numbers.
void number_tags(json::value& v) {
  if (auto* a = v.if_array()) {
    for (auto& e : *a) number_tags(e);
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
  for (auto& [k, x] : *o) number_tags(x);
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
  if (numbers) number_tags(v);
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

bool SimTasks::answer(const std::string& type, const json::object& req, std::vector<SimFrame>& out) {
  std::vector<ServerMessage> msgs;
  const Uuid project = uuid_field(req, "project_id");
  std::optional<std::string> failure;
  {
    std::lock_guard lk(mu_);
    failure = git_failure_;
  }
  auto action = [&](protocol::GitAction a) {
    if (failure) msgs.emplace_back(server::GitActionError{project, a, *failure});
    else msgs.emplace_back(server::GitActionResult{project, a, "done"});
  };

  if (type == "git_status") {
    server::GitStatusResult s;
    {
      std::lock_guard lk(mu_);
      if (git_status_) s = *git_status_;
      else s = {Uuid{}, true, "main", "origin/main", 1, 0, {protocol::GitChange{"a.txt", "M", std::nullopt}}, {}, {}};
    }
    s.project_id = project;
    if (failure) msgs.emplace_back(server::GitError{project, *failure});
    else msgs.emplace_back(std::move(s));
  } else if (type == "git_diff") {
    const auto* staged = req.if_contains("staged");
    msgs.emplace_back(server::GitDiffResult{project, text_field(req, "path"), staged && staged->is_bool() && staged->get_bool(),
                                            "@@ -1 +1 @@\n-a\n+b\n"});
  } else if (type == "git_commit") {
    action(protocol::GitAction::Commit);
  } else if (type == "git_push") {
    action(protocol::GitAction::Push);
  } else if (type == "git_pull") {
    action(protocol::GitAction::Pull);
  } else if (type == "git_stage") {
    action(protocol::GitAction::Stage);
  } else if (type == "git_unstage") {
    action(protocol::GitAction::Unstage);
  } else if (type == "create_worktree") {
    if (failure) {
      msgs.emplace_back(server::WorktreeError{project, *failure});
    } else {
      const std::string desc = text_field(req, "short_desc");
      protocol::WorktreeInfo w{"/srv/worktrees/" + desc, project, "wt/" + desc, "1111", "2222", false, std::nullopt,
                               protocol::UtcTime::from_unix_seconds(1767323045)};
      msgs.emplace_back(server::WorktreeCreated{std::move(w)});
    }
  } else if (type == "list_tasks") {
    std::lock_guard lk(mu_);
    msgs.emplace_back(server::TaskList{tasks_});
  } else if (type == "create_task") {
    auto m = protocol::from_json_value<client::CreateTask>(json::value(req));
    protocol::Task t = make_task(next_uuid());
    if (m) {
      t.name = m->name;
      t.executor = m->executor;
      t.working_dir = m->working_dir;
      t.schedule = m->schedule;
      t.project_id = m->project_id;
      t.env = m->env;
      t.timeout_seconds = m->timeout_seconds;
      t.max_retries = m->max_retries;
    }
    {
      std::lock_guard lk(mu_);
      tasks_.push_back(t);
    }
    msgs.emplace_back(server::TaskCreated{std::move(t)});
  } else if (type == "update_task" || type == "cancel_task") {
    const Uuid id = uuid_field(req, "task_id");
    protocol::Task t = make_task(id);
    {
      std::lock_guard lk(mu_);
      for (auto& x : tasks_)
        if (x.id == id) t = x;
    }
    if (type == "cancel_task") t.status = protocol::TaskStatus::Cancelled;
    msgs.emplace_back(server::TaskUpdated{std::move(t)});
  } else if (type == "delete_task") {
    msgs.emplace_back(server::TaskDeleted{uuid_field(req, "task_id")});
  } else if (type == "list_task_runs" || type == "clear_task_runs" || type == "trigger_task") {
    const Uuid id = uuid_field(req, "task_id");
    protocol::TaskRun run{counter_uuid(900), id, std::nullopt, 1, protocol::TaskRunStatus::Completed,
                          protocol::UtcTime::from_unix_seconds(1767323045), std::nullopt, 0, "ok"};
    if (type == "trigger_task") {
      run.status = protocol::TaskRunStatus::Running;
      msgs.emplace_back(server::TaskRunUpdated{std::move(run)});
    } else if (type == "clear_task_runs") {
      msgs.emplace_back(server::TaskRunList{id, {}});
    } else {
      msgs.emplace_back(server::TaskRunList{id, {std::move(run)}});
    }
  } else if (type == "move_task") {
    msgs.emplace_back(server::TaskMoved{uuid_field(req, "operation_id"), make_task(uuid_field(req, "task_id"))});
  } else if (type == "abort_task_move") {
    msgs.emplace_back(server::TaskMoveAborted{uuid_field(req, "operation_id"), Uuid{}});
  } else if (type == "list_reports") {
    std::lock_guard lk(mu_);
    const auto unread = std::count_if(reports_.begin(), reports_.end(), [](const auto& r) { return !r.read; });
    msgs.emplace_back(server::ReportList{reports_, static_cast<std::uint32_t>(unread)});
  } else if (type == "list_report_tags") {
    msgs.emplace_back(server::ReportTags{{"ci", "nightly"}});
  } else if (type == "set_report_state") {
    protocol::Report r = make_report(uuid_field(req, "report_id"));
    if (const auto* v = req.if_contains("read"); v && v->is_bool()) r.read = v->get_bool();
    if (const auto* v = req.if_contains("pinned"); v && v->is_bool()) r.pinned = v->get_bool();
    msgs.emplace_back(server::ReportUpserted{std::move(r)});
  } else if (type == "delete_report") {
    msgs.emplace_back(server::ReportDeleted{uuid_field(req, "report_id")});
  } else if (type == "mark_reports_read") {
    std::vector<Uuid> ids;
    {
      std::lock_guard lk(mu_);
      for (auto& r : reports_) ids.push_back(r.id);
    }
    msgs.emplace_back(server::ReportsRead{std::nullopt, std::move(ids)});
  } else if (type == "read_report_attachment_chunk") {
    const std::string request_id = text_field(req, "request_id");
    const auto* off = req.if_contains("offset");
    const auto* len = req.if_contains("len");
    const std::uint64_t offset = off && off->is_uint64() ? off->get_uint64() : off && off->is_int64() ? off->get_int64() : 0;
    const std::uint64_t want = len && len->is_uint64() ? len->get_uint64() : len && len->is_int64() ? len->get_int64() : 0;
    std::shared_ptr<const std::string> bytes;
    SimChunkFault fault;
    std::size_t index = 0;
    {
      std::lock_guard lk(mu_);
      index = chunk_requests_.size();
      chunk_requests_.emplace_back(request_id, offset);
      auto it = attachments_.find(text_field(req, "report_id") + "/" + text_field(req, "attachment_id"));
      if (it != attachments_.end()) bytes = it->second;
      fault = fault_;
    }
    const auto kind = index >= fault.from_request ? fault.kind : SimChunkFault::Kind::None;
    if (!bytes) {
      msgs.emplace_back(server::ReportAttachmentChunkError{request_id, "attachment not found"});
    } else if (kind == SimChunkFault::Kind::Error) {
      msgs.emplace_back(server::ReportAttachmentChunkError{request_id, fault.message});
    } else if (kind != SimChunkFault::Kind::Silence) {
      const std::uint64_t total = bytes->size();
      const std::uint64_t start = std::min(offset, total);
      std::uint64_t n = std::min<std::uint64_t>(want, total - start);
      if (kind == SimChunkFault::Kind::Short) n = std::max<std::uint64_t>(std::min<std::uint64_t>(n, 1), n / 2);
      if (kind == SimChunkFault::Kind::EmptyBeforeEnd) n = 0;
      server::ReportAttachmentChunk c;
      c.request_id = request_id;
      c.offset = kind == SimChunkFault::Kind::WrongOffset ? offset + want : offset;
      c.total = kind == SimChunkFault::Kind::ShortTotal && total > 0 ? total - 1 : total;
      c.mime = "application/octet-stream";
      c.data.bytes.assign(bytes->begin() + static_cast<std::ptrdiff_t>(start),
                          bytes->begin() + static_cast<std::ptrdiff_t>(start + n));
      msgs.emplace_back(std::move(c));
    }
  } else {
    return false;
  }
  for (const auto& m : msgs) out.push_back(SimFrame{false, text_of(m)});
  return true;
}

}  // namespace marnox::testsupport
