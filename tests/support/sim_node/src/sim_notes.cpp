#include "marnox/testsupport/sim_notes.hpp"

#include <algorithm>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/domains.hpp"
#include "marnox/testsupport/sim_files.hpp"
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

namespace {

using sim::str;
using sim::record;

using namespace sim::names;

std::optional<std::string> non_empty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string sha_of(const std::string& bytes) { return SimFiles::sha256_hex(bytes); }

std::string mime_of(const std::string& path) {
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
const protocol::UtcTime kNow = protocol::UtcTime::from_unix_seconds(1765879200, 250000000);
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

bool SimNotes::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const std::vector<std::string> kVault = {"list_notes",  "read_note",   "read_note_binary", "write_note",
                                                  "create_note", "upload_note", "delete_note",      "rename_note",
                                                  "copy_note",   "create_folder", "search_notes"};
  static const std::vector<std::string> kSettings = {"get_notes_settings", "set_notes_settings", "sync_notes",
                                                     "test_notes_s3"};
  static const std::vector<std::string> kKnowledge = {
      "list_knowledge", "save_knowledge",           "propose_lesson",  "get_lessons",
      "get_ai_setup",   "fix_ai_setup",             "save_backup_settings", "run_backup",
      "list_backup_versions", "restore_backup_version", "export_knowledge_snapshot", "restore_knowledge_snapshot"};
  auto in = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), type) != v.end(); };
  const bool is_vault = in(kVault), is_settings = in(kSettings), is_knowledge = in(kKnowledge);
  if (!is_vault && !is_settings && !is_knowledge) return false;
  std::lock_guard lk(mu_);
  requests_.push_back(o);
  if (silent_) return true;
  if (is_vault) return vault(type, o, out);
  if (is_settings) return settings_request(type, o, out);
  return knowledge_request(type, o, out);
}

// Runs under mu_.
bool SimNotes::vault(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  auto send = [&](ServerMessage m) { out.push_back(SimFrame{false, protocol::server_message_text(m)}); };
  const auto node_id = str(o, "node_id");
  const auto path = str(o, "path");
  const auto request_id = str(o, "request_id");
  auto fail = [&](std::optional<std::string> p, std::string message) {
    send(server::NoteError{node_id, std::move(p), request_id, std::move(message)});
  };
  if (error_) {
    fail(path ? path : str(o, "from"), *error_);
    return true;
  }
  auto changed = [&] { send(server::NotesChanged{}); };
  auto done = [&](const std::string& p) {
    send(server::NoteActionResult{node_id, request_id.value_or(""), p});
    changed();
  };

  if (type == "list_notes") {
    server::NoteList m{node_id, kVaultDir, {}, last_sync_};
    for (const auto& f : folders_)
      m.entries.push_back(protocol::FsEntry{base_name(f), f, protocol::FsEntryKind::Dir, 0, std::nullopt, false});
    for (const auto& [p, bytes] : files_)
      m.entries.push_back(
          protocol::FsEntry{base_name(p), p, protocol::FsEntryKind::File, bytes.size(), kNow.unix_seconds, false});
    send(std::move(m));
    return true;
  }
  if (type == "search_notes") {
    server::NoteSearchResults m{node_id, request_id.value_or(""), {}};
    const std::string query = str(o, "query").value_or("");
    for (const auto& [p, bytes] : files_) {
      if (query.empty() || mime_of(p) != "text/markdown") continue;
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
        m.hits.push_back(std::move(hit));
      }
    }
    send(std::move(m));
    return true;
  }
  if (type == "rename_note" || type == "copy_note") {
    const auto from = str(o, "from").value_or("");
    const auto to = str(o, "to").value_or("");
    auto it = files_.find(from);
    if (it == files_.end()) {
      fail(from, "no such note: " + from);
      return true;
    }
    std::string bytes = it->second;
    if (type == "rename_note") files_.erase(it);
    files_[to] = std::move(bytes);
    done(to);
    return true;
  }

  const std::string p = path.value_or("");
  auto it = files_.find(p);
  if (type == "read_note" || type == "read_note_binary") {
    if (it == files_.end()) {
      fail(p, "no such note: " + p);
      return true;
    }
    if (type == "read_note") {
      send(server::NoteContent{node_id, p, it->second, sha_of(it->second)});
    } else {
      protocol::Base64Bytes data{std::vector<std::uint8_t>(it->second.begin(), it->second.end())};
      send(server::NoteBinary{node_id, p, std::move(data), mime_of(p), sha_of(it->second)});
    }
    return true;
  }
  if (type == "write_note") {
    const std::string current = it == files_.end() ? "" : sha_of(it->second);
    if (auto base = str(o, "base_sha256"); base && *base != current) {
      send(server::NoteWriteConflict{node_id, p, current});
      return true;
    }
    const std::string content = str(o, "content").value_or("");
    files_[p] = content;
    send(server::NoteSaved{node_id, p, sha_of(content)});
    changed();
    return true;
  }
  if (type == "create_note") {
    if (it != files_.end()) {
      fail(p, "note exists: " + p);
      return true;
    }
    files_[p] = "";
    done(p);
    return true;
  }
  if (type == "upload_note") {
    auto data = record<protocol::Base64Bytes>(o, "data");
    if (!data) {
      fail(p, "bad upload");
      return true;
    }
    files_[p] = std::string(data->bytes.begin(), data->bytes.end());
    done(p);
    return true;
  }
  if (type == "delete_note") {
    auto folder = std::find(folders_.begin(), folders_.end(), p);
    if (it == files_.end() && folder == folders_.end()) {
      fail(p, "no such note: " + p);
      return true;
    }
    if (it != files_.end()) files_.erase(it);
    else folders_.erase(folder);
    done(p);
    return true;
  }
  if (type == "create_folder") {
    if (std::find(folders_.begin(), folders_.end(), p) == folders_.end()) folders_.push_back(p);
    done(p);
    return true;
  }
  return false;
}

// Runs under mu_.
bool SimNotes::settings_request(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  auto send = [&](ServerMessage m) { out.push_back(SimFrame{false, protocol::server_message_text(m)}); };
  const auto node_id = str(o, "node_id");
  if (error_) {
    send(server::NotesSettingsError{node_id, *error_});
    return true;
  }
  if (type == "get_notes_settings") {
    send(server::NotesSettings{node_id, settings_});
    return true;
  }
  if (type == "set_notes_settings") {
    const auto* enabled = o.if_contains("enabled");
    settings_.configured = true;
    settings_.enabled = enabled && enabled->is_bool() && enabled->get_bool();
    settings_.local_dir = non_empty(str(o, "local_dir").value_or(""));
    settings_.user = non_empty(str(o, "user").value_or(""));
    settings_.resolved_dir = settings_.local_dir.value_or(kVaultDir);
    settings_.bucket = non_empty(str(o, "bucket").value_or(""));
    settings_.endpoint = non_empty(str(o, "endpoint").value_or(""));
    settings_.region = non_empty(str(o, "region").value_or(""));
    // A key left null keeps the one the node holds; an empty one removes it.
    if (auto k = str(o, "access_key")) settings_.access_key_set = !k->empty();
    if (auto k = str(o, "secret_key")) settings_.secret_key_set = !k->empty();
    if (const auto* n = o.if_contains("sync_interval_secs"); n && n->is_number()) {
      boost::system::error_code ec;
      const auto secs = n->to_number<std::uint64_t>(ec);
      if (!ec) settings_.sync_interval_secs = secs;
    }
    settings_.sync_enabled = settings_.bucket.has_value() && settings_.sync_interval_secs > 0;
    send(server::NotesSettings{node_id, settings_});
    return true;
  }
  if (type == "sync_notes") {
    auto direction = record<protocol::NotesSyncDirection>(o, "direction").value_or(protocol::NotesSyncDirection::Both);
    if (!settings_.bucket) {
      send(server::NotesSyncResult{node_id, direction, 0, 0, last_sync_, std::string("no bucket configured")});
      return true;
    }
    last_sync_ = kSyncTime;
    // The bucket behind it is empty: a pull brings nothing, a push sends every file.
    const auto n = static_cast<std::uint32_t>(files_.size());
    const bool pushes = direction != protocol::NotesSyncDirection::Pull;
    send(server::NotesSyncResult{node_id, direction, 0, pushes ? n : 0u, last_sync_, std::nullopt});
    return true;
  }
  if (type == "test_notes_s3") {
    if (settings_.bucket) send(server::NotesS3TestResult{node_id, true, "bucket " + *settings_.bucket + " reachable"});
    else send(server::NotesS3TestResult{node_id, false, "no bucket configured"});
    return true;
  }
  return false;
}

// Runs under mu_.
bool SimNotes::knowledge_request(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  auto send = [&](ServerMessage m) { out.push_back(SimFrame{false, protocol::server_message_text(m)}); };
  if (error_) {
    send(server::KnowledgeError{*error_});
    return true;
  }
  auto status = [&] {
    protocol::AiSetupStatus s{"node-1", "dev", ai_enabled_, {}, backup_, std::nullopt, std::nullopt};
    s.checks.push_back({"cli", "Command-line client", protocol::AiSetupState::Ok, std::nullopt});
    s.checks.push_back({"knowledge", "Knowledge store",
                        ai_enabled_ ? protocol::AiSetupState::Ok : protocol::AiSetupState::Disabled,
                        ai_enabled_ ? std::nullopt : std::optional<std::string>("turned off")});
    if (!versions_.empty()) s.last_backup_at = versions_.back().created_at;
    if (backup_.target == protocol::BackupTarget::Off) s.last_backup_error = "backups are off";
    return s;
  };

  if (type == "list_knowledge") {
    send(server::KnowledgeEntries{knowledge_});
  } else if (type == "save_knowledge") {
    auto entry = record<protocol::KnowledgeEntry>(o, "entry");
    if (!entry) {
      send(server::KnowledgeError{"bad entry"});
      return true;
    }
    sim::store(knowledge_).upsert(*entry);
    send(server::KnowledgeSaved{*entry});
  } else if (type == "propose_lesson" || type == "get_lessons") {
    // Spoken by the node's own tools; this client never sends them.
  } else if (type == "get_ai_setup") {
    send(server::AiSetup{status()});
  } else if (type == "fix_ai_setup") {
    const auto* e = o.if_contains("enabled");
    if (e && e->is_bool()) ai_enabled_ = e->get_bool();
    send(server::AiSetup{status()});
  } else if (type == "save_backup_settings") {
    if (auto s = record<protocol::BackupSettings>(o, "settings")) backup_ = *s;
    send(server::AiSetup{status()});
  } else if (type == "run_backup") {
    std::uint64_t size = 0;
    for (const auto& k : knowledge_) size += k.body.size();
    versions_.push_back({"v" + std::to_string(versions_.size() + 1), kNow, size});
    send(server::AiSetup{status()});
  } else if (type == "list_backup_versions") {
    send(server::BackupVersions{versions_});
  } else if (type == "restore_backup_version") {
    const auto id = str(o, "id").value_or("");
    auto it = std::find_if(versions_.begin(), versions_.end(), [&](const auto& v) { return v.id == id; });
    if (it == versions_.end()) send(server::KnowledgeError{"no backup version " + id});
    else send(server::KnowledgeRestored{knowledge_.size(), 0});
  } else if (type == "export_knowledge_snapshot") {
    protocol::KnowledgeSnapshot snap{1, kNow, docs_, assets_, vars_, knowledge_, {}};
    for (const auto& [p, bytes] : files_)
      if (mime_of(p) == "text/markdown") snap.notes.push_back({p, bytes});
    send(server::KnowledgeSnapshotData{std::move(snap)});
  } else if (type == "restore_knowledge_snapshot") {
    auto snap = record<protocol::KnowledgeSnapshot>(o, "snapshot");
    if (!snap) {
      send(server::KnowledgeError{"bad snapshot"});
      return true;
    }
    knowledge_ = snap->knowledge;
    docs_ = snap->agent_docs;
    assets_ = snap->agent_assets;
    vars_ = snap->agent_vars;
    for (const auto& n : snap->notes) files_[n.path] = n.content;
    const std::uint64_t records = knowledge_.size() + docs_.size() + assets_.size() + (vars_ ? 1 : 0);
    send(server::KnowledgeRestored{records, snap->notes.size()});
  } else {
    return false;
  }
  return true;
}

}  // namespace marnox::testsupport
