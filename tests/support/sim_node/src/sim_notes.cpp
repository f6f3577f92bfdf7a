#include "marnox/testsupport/sim_notes.hpp"

#include <algorithm>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/notes.hpp"
#include "marnox/testsupport/sim_files.hpp"
#include "marnox/testsupport/sim_store.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

namespace {

using sim::str;

using namespace sim::names;

std::optional<std::string> non_empty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string sha_of(const std::string& bytes) { return SimFiles::sha256_hex(bytes); }

std::string note_mime_of(const std::string& path) {
  if (path.ends_with(".md") || path.ends_with(".txt")) return "text/markdown";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    if (nl == std::string::npos) {
      if (start < text.size()) out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// A fixed clock: the node's times are part of what tests compare.
const protocol::UtcTime kNotesNow = protocol::UtcTime::from_unix_seconds(1765879200, 250000000);
constexpr std::int64_t kSyncTime = 1765879200;

}  // namespace

SimNotes::SimNotes() {
  settings_.resolved_dir = kVaultDir;
  settings_.sync_interval_secs = 300;
  files_["welcome.md"] = "# Welcome\nThis vault holds notes.\nSearch finds words in notes.\n";
}

std::map<std::string, std::string> SimNotes::files() { return sim::locked_copy(mu_, files_); }
void SimNotes::put_file(const std::string& path, std::string bytes) {
  std::lock_guard lk(mu_);
  files_[path] = std::move(bytes);
}
std::vector<protocol::KnowledgeEntry> SimNotes::knowledge() { return sim::locked_copy(mu_, knowledge_); }
void SimNotes::set_knowledge(std::vector<protocol::KnowledgeEntry> entries) { sim::locked_set(mu_, knowledge_, std::move(entries)); }
void SimNotes::set_snapshot_extras(std::vector<protocol::AgentDocRecord> docs,
                                   std::vector<protocol::AgentAssetRecord> assets,
                                   std::optional<protocol::AgentVarsRecord> vars) {
  std::lock_guard lk(mu_);
  docs_ = std::move(docs);
  assets_ = std::move(assets);
  vars_ = std::move(vars);
}
protocol::NotesSettings SimNotes::settings() { return sim::locked_copy(mu_, settings_); }
protocol::BackupSettings SimNotes::backup() { return sim::locked_copy(mu_, backup_); }
void SimNotes::set_error(std::optional<std::string> message) { sim::locked_set(mu_, error_, std::move(message)); }
void SimNotes::set_silent(bool silent) { sim::locked_set(mu_, silent_, silent); }
std::vector<json::object> SimNotes::requests() { return sim::locked_copy(mu_, requests_); }

// One request's answers, under mu_.
struct SimNotes::Answers : sim::Frames {
  SimNotes& d;

  void changed() { send(server::NotesChanged{}); }

  // What a request of the vault carries back in its answers: its node and request ids.
  template <class M>
  static std::optional<std::string> request_id_of(const M& m) {
    if constexpr (requires { m.request_id; }) return m.request_id;
    else return std::nullopt;
  }
  template <class M>
  void fail(const M& m, std::optional<std::string> path, std::string message) {
    send(server::NoteError{m.node_id, std::move(path), request_id_of(m), std::move(message)});
  }
  template <class M>
  void done(const M& m, const std::string& path) {
    send(server::NoteActionResult{m.node_id, m.request_id, path});
    changed();
  }

  // What a request answers while the test has every request of its part fail, read from
  // the request as it came: the refusal names whatever it sent.
  static void refuse(Frames& f, const std::string& error, const json::object& o, int part) {
    const auto node_id = str(o, "node_id");
    if (part == 0) {
      const auto path = str(o, "path");
      f.send(server::NoteError{node_id, path ? path : str(o, "from"), str(o, "request_id"), error});
    } else if (part == 1) {
      f.send(server::NotesSettingsError{node_id, error});
    } else {
      f.send(server::KnowledgeError{error});
    }
  }
  // The node's own words for a record it cannot read.
  void bad_entry() { send(server::KnowledgeError{"bad entry"}); }
  void bad_snapshot() { send(server::KnowledgeError{"bad snapshot"}); }

  // ---- the vault

  void list_notes(const client::ListNotes& m) {
    server::NoteList r{m.node_id, kVaultDir, {}, d.last_sync_};
    for (const auto& f : d.folders_)
      r.entries.push_back(protocol::FsEntry{base_name(f), f, protocol::FsEntryKind::Dir, 0, std::nullopt, false});
    for (const auto& [p, bytes] : d.files_)
      r.entries.push_back(
          protocol::FsEntry{base_name(p), p, protocol::FsEntryKind::File, bytes.size(), kNotesNow.unix_seconds, false});
    send(std::move(r));
  }
  void search_notes(const client::SearchNotes& m) {
    server::NoteSearchResults r{m.node_id, m.request_id, {}};
    const std::string& query = m.query;
    for (const auto& [p, bytes] : d.files_) {
      if (query.empty() || note_mime_of(p) != "text/markdown") continue;
      const auto lines = lines_of(bytes);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto first = lines[i].find(query);
        if (first == std::string::npos) continue;
        protocol::NoteSearchHit hit{p, static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(first), lines[i],
                                    {}, {}, {}};
        for (auto at = first; at != std::string::npos; at = lines[i].find(query, at + query.size()))
          hit.matches.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + query.size())});
        if (i > 0) hit.before.push_back(lines[i - 1]);
        if (i + 1 < lines.size()) hit.after.push_back(lines[i + 1]);
        r.hits.push_back(std::move(hit));
      }
    }
    send(std::move(r));
  }
  template <class M>
  void transfer(const M& m, bool keep) {
    auto it = d.files_.find(m.from);
    if (it == d.files_.end()) return fail(m, m.from, "no such note: " + m.from);
    std::string bytes = it->second;
    if (!keep) d.files_.erase(it);
    d.files_[m.to] = std::move(bytes);
    done(m, m.to);
  }
  void rename_note(const client::RenameNote& m) { transfer(m, false); }
  void copy_note(const client::CopyNote& m) { transfer(m, true); }

  // The bytes of the note a read names; none (and the refusal sent) when there is none.
  template <class M>
  const std::string* note(const M& m) {
    auto it = d.files_.find(m.path);
    if (it == d.files_.end()) return fail(m, m.path, "no such note: " + m.path), nullptr;
    return &it->second;
  }
  void read_note(const client::ReadNote& m) {
    if (const auto* bytes = note(m)) send(server::NoteContent{m.node_id, m.path, *bytes, sha_of(*bytes)});
  }
  void read_note_binary(const client::ReadNoteBinary& m) {
    if (const auto* bytes = note(m)) {
      protocol::Base64Bytes data{std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
      send(server::NoteBinary{m.node_id, m.path, std::move(data), note_mime_of(m.path), sha_of(*bytes)});
    }
  }
  void write_note(const client::WriteNote& m) {
    auto it = d.files_.find(m.path);
    const std::string current = it == d.files_.end() ? "" : sha_of(it->second);
    if (m.base_sha256 && *m.base_sha256 != current) return send(server::NoteWriteConflict{m.node_id, m.path, current});
    d.files_[m.path] = m.content;
    send(server::NoteSaved{m.node_id, m.path, sha_of(m.content)});
    changed();
  }
  void create_note(const client::CreateNote& m) {
    if (d.files_.contains(m.path)) return fail(m, m.path, "note exists: " + m.path);
    d.files_[m.path] = "";
    done(m, m.path);
  }
  void upload_note(const client::UploadNote& m) {
    d.files_[m.path] = std::string(m.data.bytes.begin(), m.data.bytes.end());
    done(m, m.path);
  }
  void delete_note(const client::DeleteNote& m) {
    auto it = d.files_.find(m.path);
    auto folder = std::find(d.folders_.begin(), d.folders_.end(), m.path);
    if (it == d.files_.end() && folder == d.folders_.end()) return fail(m, m.path, "no such note: " + m.path);
    if (it != d.files_.end()) d.files_.erase(it);
    else d.folders_.erase(folder);
    done(m, m.path);
  }
  void create_folder(const client::CreateFolder& m) {
    if (std::find(d.folders_.begin(), d.folders_.end(), m.path) == d.folders_.end()) d.folders_.push_back(m.path);
    done(m, m.path);
  }

  // ---- settings

  void get_notes_settings(const client::GetNotesSettings& m) { send(server::NotesSettings{m.node_id, d.settings_}); }
  void set_notes_settings(const client::SetNotesSettings& m) {
    auto& s = d.settings_;
    s.configured = true;
    s.enabled = m.enabled;
    s.local_dir = non_empty(m.local_dir);
    s.user = non_empty(m.user);
    s.resolved_dir = s.local_dir.value_or(kVaultDir);
    s.bucket = non_empty(m.bucket);
    s.endpoint = non_empty(m.endpoint);
    s.region = non_empty(m.region);
    // A key left null keeps the one the node holds; an empty one removes it.
    if (m.access_key) s.access_key_set = !m.access_key->empty();
    if (m.secret_key) s.secret_key_set = !m.secret_key->empty();
    s.sync_interval_secs = m.sync_interval_secs;
    s.sync_enabled = s.bucket.has_value() && s.sync_interval_secs > 0;
    send(server::NotesSettings{m.node_id, s});
  }
  void sync_notes(const client::SyncNotes& m) {
    if (!d.settings_.bucket)
      return send(server::NotesSyncResult{m.node_id, m.direction, 0, 0, d.last_sync_, std::string("no bucket configured")});
    d.last_sync_ = kSyncTime;
    // The bucket behind it is empty: a pull brings nothing, a push sends every file.
    const auto n = static_cast<std::uint32_t>(d.files_.size());
    const bool pushes = m.direction != protocol::NotesSyncDirection::Pull;
    send(server::NotesSyncResult{m.node_id, m.direction, 0, pushes ? n : 0u, d.last_sync_, std::nullopt});
  }
  void test_notes_s3(const client::TestNotesS3& m) {
    if (d.settings_.bucket) send(server::NotesS3TestResult{m.node_id, true, "bucket " + *d.settings_.bucket + " reachable"});
    else send(server::NotesS3TestResult{m.node_id, false, "no bucket configured"});
  }

  // ---- the knowledge store

  protocol::AiSetupStatus status() const {
    protocol::AiSetupStatus s{"node-1", "dev", d.ai_enabled_, {}, d.backup_, std::nullopt, std::nullopt};
    s.checks.push_back({"cli", "Command-line client", protocol::AiSetupState::Ok, std::nullopt});
    s.checks.push_back({"knowledge", "Knowledge store",
                        d.ai_enabled_ ? protocol::AiSetupState::Ok : protocol::AiSetupState::Disabled,
                        d.ai_enabled_ ? std::nullopt : std::optional<std::string>("turned off")});
    if (!d.versions_.empty()) s.last_backup_at = d.versions_.back().created_at;
    if (d.backup_.target == protocol::BackupTarget::Off) s.last_backup_error = "backups are off";
    return s;
  }
  void list_knowledge(const client::ListKnowledge&) { send(server::KnowledgeEntries{d.knowledge_}); }
  void save_knowledge(const client::SaveKnowledge& m) {
    sim::store(d.knowledge_).upsert(m.entry);
    send(server::KnowledgeSaved{m.entry});
  }
  // Spoken by the node's own tools; this client never sends them.
  template <class M>
  void unanswered(const M&) {}
  void get_ai_setup(const client::GetAiSetup&) { send(server::AiSetup{status()}); }
  void fix_ai_setup(const client::FixAiSetup& m) {
    if (m.enabled) d.ai_enabled_ = *m.enabled;
    send(server::AiSetup{status()});
  }
  void save_backup_settings(const client::SaveBackupSettings& m) {
    sim::assign_copy(d.backup_, m.settings);
    send(server::AiSetup{status()});
  }
  void run_backup(const client::RunBackup&) {
    std::uint64_t size = 0;
    for (const auto& k : d.knowledge_) size += k.body.size();
    d.versions_.push_back({"v" + std::to_string(d.versions_.size() + 1), kNotesNow, size});
    send(server::AiSetup{status()});
  }
  void list_backup_versions(const client::ListBackupVersions&) { send(server::BackupVersions{d.versions_}); }
  void restore_backup_version(const client::RestoreBackupVersion& m) {
    if (!sim::store(d.versions_).find(m.id)) send(server::KnowledgeError{"no backup version " + m.id});
    else send(server::KnowledgeRestored{d.knowledge_.size(), 0});
  }
  void export_knowledge_snapshot(const client::ExportKnowledgeSnapshot&) {
    protocol::KnowledgeSnapshot snap{1, kNotesNow, d.docs_, d.assets_, d.vars_, d.knowledge_, {}};
    for (const auto& [p, bytes] : d.files_)
      if (note_mime_of(p) == "text/markdown") snap.notes.push_back({p, bytes});
    send(server::KnowledgeSnapshotData{std::move(snap)});
  }
  void restore_knowledge_snapshot(const client::RestoreKnowledgeSnapshot& m) {
    const auto& snap = m.snapshot;
    sim::assign_copy(d.knowledge_, snap.knowledge);
    sim::assign_copy(d.docs_, snap.agent_docs);
    sim::assign_copy(d.assets_, snap.agent_assets);
    sim::assign_copy(d.vars_, snap.agent_vars);
    for (const auto& n : snap.notes) d.files_[n.path] = n.content;
    const std::uint64_t records = d.knowledge_.size() + d.docs_.size() + d.assets_.size() + (d.vars_ ? 1 : 0);
    send(server::KnowledgeRestored{records, snap.notes.size()});
  }
};

bool SimNotes::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  using A = Answers;
  // The three parts of the domain, each refused in its own words while the test has them fail.
  static const sim::AnswerTable<A> kParts[] = {
      {
          sim::answer<&A::list_notes>(),
          sim::answer<&A::read_note>(),
          sim::answer<&A::read_note_binary>(),
          sim::answer<&A::write_note>(),
          sim::answer<&A::create_note>(),
          sim::answer<&A::upload_note>(),
          sim::answer<&A::delete_note>(),
          sim::answer<&A::rename_note>(),
          sim::answer<&A::copy_note>(),
          sim::answer<&A::create_folder>(),
          sim::answer<&A::search_notes>(),
      },
      {
          sim::answer<&A::get_notes_settings>(),
          sim::answer<&A::set_notes_settings>(),
          sim::answer<&A::sync_notes>(),
          sim::answer<&A::test_notes_s3>(),
      },
      {
          sim::answer<&A::list_knowledge>(),
          sim::answer<&A::save_knowledge>().unreadable(&A::bad_entry),
          sim::answer<&A::unanswered<client::ProposeLesson>>(),
          sim::answer<&A::unanswered<client::GetLessons>>(),
          sim::answer<&A::get_ai_setup>(),
          sim::answer<&A::fix_ai_setup>(),
          sim::answer<&A::save_backup_settings>(),
          sim::answer<&A::run_backup>(),
          sim::answer<&A::list_backup_versions>(),
          sim::answer<&A::restore_backup_version>(),
          sim::answer<&A::export_knowledge_snapshot>(),
          sim::answer<&A::restore_knowledge_snapshot>().unreadable(&A::bad_snapshot),
      },
  };
  int part = 0;
  while (part < 3 && !kParts[part].takes(type)) ++part;
  if (part == 3) return false;
  std::lock_guard lk(mu_);
  requests_.push_back(o);
  if (silent_) return true;
  Answers a{{out}, *this};
  if (error_) A::refuse(a, *error_, o, part);
  else kParts[part].answer(a, type, o);
  return true;
}

}  // namespace marnox::testsupport
