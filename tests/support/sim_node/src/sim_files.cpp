#include "marnox/testsupport/sim_files.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <boost/json.hpp>

#include <algorithm>
#include <utility>

#include "marnox/base/hex.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/sim_store.hpp"
#include "sim_answer.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

using namespace sim::names;
using protocol::FsEntry;
using protocol::FsEntryKind;
using protocol::Project;

namespace {

struct SimFile {
  std::string bytes;
  std::optional<std::uint64_t> generated;  // the size of generated content
  std::optional<std::int64_t> modified;
};

std::uint64_t size_of(const SimFile& f) { return f.generated ? *f.generated : f.bytes.size(); }

std::string read_of(const SimFile& f, std::uint64_t offset, std::uint64_t n) {
  const std::uint64_t size = size_of(f);
  if (offset >= size) return {};
  n = std::min(n, size - offset);
  if (f.generated) return SimFiles::generated_bytes(offset, n);
  return f.bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
}

std::string mime_of(const std::string& path) {
  const auto dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "txt" || ext == "md") return "text/plain";
  if (ext == "json") return "application/json";
  return "application/octet-stream";
}

Uuid random_uuid() {
  std::uint8_t b[16];
  gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  return Uuid::from_bytes(b);
}

protocol::UtcTime now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return protocol::UtcTime::from_unix_seconds(ms.count() / 1000, static_cast<std::uint32_t>(ms.count() % 1000) * 1000000u);
}

template <class M>
std::string text_of(M m) {
  return protocol::server_message_text(protocol::ServerMessage(std::move(m)));
}

protocol::Base64Bytes as_bytes(const std::string& s) { return {std::vector<std::uint8_t>(s.begin(), s.end())}; }

// ---- the array form ----------------------------------------------------------------------

constexpr const char* kProjectKeys[] = {"id",         "name",    "description",  "working_dir",  "created_at",
                                        "last_active", "updated_at", "node_id", "run_as_users", "default_shell"};
constexpr const char* kEntryKeys[] = {"name", "path", "kind", "size", "modified", "is_symlink_dir"};
constexpr const char* kTreeFileKeys[] = {"path", "size"};

// A record object as the array of its fields; fields its text leaves out take their
// stand-in, and absent ones at the end are cut off (the reader's defaults fill them).
template <std::size_t N>
json::value record_array(const json::value& v, const char* const (&keys)[N]) {
  if (!v.is_object()) return v;
  const auto& o = v.as_object();
  json::array a;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view key = keys[i];
    if (const auto* m = o.if_contains(key)) {
      a.push_back(*m);
      kept = i + 1;
    } else if (key == "run_as_users") {
      a.push_back(json::object{});
    } else if (key == "is_symlink_dir") {
      a.push_back(false);
    } else {
      a.push_back(nullptr);
    }
  }
  a.resize(kept);
  return a;
}

template <std::size_t N>
json::value records_array(const json::value& v, const char* const (&keys)[N]) {
  if (!v.is_array()) return v;
  json::array out;
  for (const auto& e : v.as_array()) out.push_back(record_array(e, keys));
  return out;
}

}  // namespace

// ---- file trees ------------------------------------------------------------------------------

struct SimFiles::Tree {
  bool absolute = true;  // node trees: "/" is the root; project trees: ""
  std::map<std::string, SimFile> files;
  std::set<std::string> dirs;

  explicit Tree(bool abs = true) : absolute(abs) { dirs.insert(root()); }

  std::string root() const { return absolute ? "/" : ""; }
  std::string norm(std::string p) const {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (!absolute) {
      while (!p.empty() && p.front() == '/') p.erase(0, 1);
      if (p == ".") p.clear();
    }
    return p;
  }
  std::optional<std::string> parent(const std::string& p) const {
    if (p == root()) return std::nullopt;
    const auto at = p.rfind('/');
    if (at == std::string::npos) return absolute ? std::nullopt : std::optional<std::string>("");
    if (at == 0 && absolute) return std::string("/");
    return p.substr(0, at);
  }
  static std::string name_of(const std::string& p) { return p.substr(p.rfind('/') + 1); }
  bool is_dir(const std::string& p) const { return dirs.count(p) > 0; }
  bool exists(const std::string& p) const { return is_dir(p) || files.count(p) > 0; }
  const SimFile* file(const std::string& p) const {
    auto it = files.find(p);
    return it == files.end() ? nullptr : &it->second;
  }
  void ensure_parents(const std::string& p) {
    for (auto d = parent(p); d && !is_dir(*d); d = parent(*d)) dirs.insert(*d);
  }
  // Whether `p` is `top` or lies below it.
  bool under(const std::string& p, const std::string& top) const {
    if (p == top) return true;
    if (top == root()) return absolute ? p.size() > 1 && p[0] == '/' : !p.empty();
    return p.size() > top.size() && p.compare(0, top.size(), top) == 0 && p[top.size()] == '/';
  }
  std::vector<FsEntry> list(const std::string& dir) const {
    std::vector<FsEntry> out;
    for (const auto& d : dirs)
      if (d != dir && parent(d) == dir) out.push_back(FsEntry{name_of(d), d, FsEntryKind::Dir, 0, std::nullopt, false});
    for (const auto& [p, f] : files)
      if (parent(p) == dir) out.push_back(FsEntry{name_of(p), p, FsEntryKind::File, size_of(f), f.modified, false});
    std::sort(out.begin(), out.end(), [](const FsEntry& a, const FsEntry& b) { return a.name < b.name; });
    return out;
  }
  std::optional<std::string> need_parent(const std::string& p) const {
    const auto d = parent(p);
    if (!d || !is_dir(*d)) return "no such directory: " + d.value_or(p);
    return std::nullopt;
  }
  std::optional<std::string> create_file(const std::string& p) {
    if (exists(p)) return "already exists: " + p;
    if (auto e = need_parent(p)) return e;
    files[p] = SimFile{};
    return std::nullopt;
  }
  std::optional<std::string> mkdir(const std::string& p) {
    if (exists(p)) return "already exists: " + p;
    if (auto e = need_parent(p)) return e;
    dirs.insert(p);
    return std::nullopt;
  }
  std::optional<std::string> write(const std::string& p, std::string bytes) {
    if (is_dir(p)) return "is a directory: " + p;
    if (auto e = need_parent(p)) return e;
    files[p] = SimFile{std::move(bytes), std::nullopt, std::nullopt};
    return std::nullopt;
  }
  std::optional<std::string> remove(const std::string& p) {
    if (!exists(p) || p == root()) return "no such file or directory: " + p;
    std::erase_if(files, [&](const auto& kv) { return under(kv.first, p); });
    std::erase_if(dirs, [&](const std::string& d) { return under(d, p); });
    return std::nullopt;
  }
  // Copies (or moves) `from` with everything below it to `to`.
  std::optional<std::string> transfer(const std::string& from, const std::string& to, bool keep) {
    if (!exists(from) || from == root()) return "no such file or directory: " + from;
    if (exists(to)) return "already exists: " + to;
    if (under(to, from)) return "cannot move a directory into itself: " + to;
    if (auto e = need_parent(to)) return e;
    const auto moved = [&](const std::string& p) { return to + p.substr(from.size()); };
    std::map<std::string, SimFile> new_files;
    std::set<std::string> new_dirs;
    for (const auto& [p, f] : files)
      if (under(p, from)) new_files[moved(p)] = f;
    for (const auto& d : dirs)
      if (under(d, from)) new_dirs.insert(moved(d));
    if (!keep) remove(from);
    files.merge(new_files);
    dirs.merge(new_dirs);
    return std::nullopt;
  }
};

struct SimFiles::Store {
  Tree node{true};
  std::vector<Project> projects;
  std::map<Uuid, Tree> trees;
  std::set<Uuid> watched;
  ChunkPlan plan;
  std::size_t chunk_count = 0;
  std::vector<ChunkRequest> chunks;
  ProjectFault project_fault = ProjectFault::None;
  std::string project_error = "project failed";
  bool array = false;
  std::size_t list_limit = 0;

  Project* project(const Uuid& id) { return sim::store(projects).find(id); }
  Tree* tree(const std::optional<Uuid>& id) {
    if (!id) return nullptr;
    auto it = trees.find(*id);
    return it == trees.end() ? nullptr : &it->second;
  }
};

SimFiles::SimFiles(std::string node_id) : node_id_(std::move(node_id)), store_(std::make_unique<Store>()) {}
SimFiles::~SimFiles() = default;

std::uint8_t SimFiles::generated_byte(std::uint64_t i) {
  return static_cast<std::uint8_t>(((i * 2654435761u) >> 13) ^ (i >> 20));
}

std::string SimFiles::generated_bytes(std::uint64_t offset, std::uint64_t n) {
  std::string out(static_cast<std::size_t>(n), '\0');
  for (std::uint64_t k = 0; k < n; ++k) out[static_cast<std::size_t>(k)] = static_cast<char>(generated_byte(offset + k));
  return out;
}

std::string SimFiles::sha256_hex(std::string_view bytes) {
  unsigned char d[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), d);
  return base::hex::encode(d);
}

std::string SimFiles::array_form(std::string_view object_text) {
  boost::system::error_code ec;
  json::value v = json::parse(object_text, ec);
  if (ec || !v.is_object()) return std::string(object_text);
  json::array a;
  const auto& o = v.as_object();
  if (const auto* t = o.if_contains("type")) a.push_back(*t);
  for (const auto& m : o) {
    const std::string_view key = m.key();
    if (key == "type") continue;
    if (key == "project") a.push_back(record_array(m.value(), kProjectKeys));
    else if (key == "projects") a.push_back(records_array(m.value(), kProjectKeys));
    else if (key == "entries") a.push_back(records_array(m.value(), kEntryKeys));
    else if (key == "files") a.push_back(records_array(m.value(), kTreeFileKeys));
    else a.push_back(m.value());
  }
  return json::serialize(a);
}

// ---- set-up ------------------------------------------------------------------------------------

void SimFiles::put_file(const std::string& path, std::string bytes, std::optional<std::int64_t> modified) {
  std::lock_guard lk(mu_);
  auto& t = store_->node;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.files[p] = SimFile{std::move(bytes), std::nullopt, modified};
}

void SimFiles::put_generated_file(const std::string& path, std::uint64_t size) {
  std::lock_guard lk(mu_);
  auto& t = store_->node;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.files[p] = SimFile{{}, size, std::nullopt};
}

void SimFiles::put_dir(const std::string& path) {
  std::lock_guard lk(mu_);
  auto& t = store_->node;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.dirs.insert(p);
}

std::optional<std::string> SimFiles::file(const std::string& path) {
  std::lock_guard lk(mu_);
  const auto* f = store_->node.file(store_->node.norm(path));
  return f ? std::optional<std::string>(read_of(*f, 0, size_of(*f))) : std::nullopt;
}

Project SimFiles::add_project(Project project) {
  std::lock_guard lk(mu_);
  store_->trees.try_emplace(project.id, false);
  store_->projects.push_back(project);
  return project;
}

std::vector<Project> SimFiles::projects() {
  std::lock_guard lk(mu_);
  return store_->projects;
}

void SimFiles::put_project_file(const Uuid& project, const std::string& path, std::string bytes) {
  std::lock_guard lk(mu_);
  auto& t = store_->trees.try_emplace(project, false).first->second;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.files[p] = SimFile{std::move(bytes), std::nullopt, std::nullopt};
}

void SimFiles::put_project_generated_file(const Uuid& project, const std::string& path, std::uint64_t size) {
  std::lock_guard lk(mu_);
  auto& t = store_->trees.try_emplace(project, false).first->second;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.files[p] = SimFile{{}, size, std::nullopt};
}

void SimFiles::put_project_dir(const Uuid& project, const std::string& path) {
  std::lock_guard lk(mu_);
  auto& t = store_->trees.try_emplace(project, false).first->second;
  const auto p = t.norm(path);
  t.ensure_parents(p);
  t.dirs.insert(p);
}

std::optional<std::string> SimFiles::project_file(const Uuid& project, const std::string& path) {
  std::lock_guard lk(mu_);
  const Tree* t = store_->tree(project);
  const SimFile* f = t ? t->file(t->norm(path)) : nullptr;
  return f ? std::optional<std::string>(read_of(*f, 0, size_of(*f))) : std::nullopt;
}

std::set<Uuid> SimFiles::watched() {
  std::lock_guard lk(mu_);
  return store_->watched;
}

void SimFiles::set_chunk_plan(ChunkPlan plan) {
  std::lock_guard lk(mu_);
  store_->plan = std::move(plan);
  store_->chunk_count = 0;
}

void SimFiles::set_project_fault(ProjectFault fault, std::string error_text) {
  std::lock_guard lk(mu_);
  store_->project_fault = fault;
  store_->project_error = std::move(error_text);
}

void SimFiles::set_array_form(bool array) {
  std::lock_guard lk(mu_);
  store_->array = array;
}

void SimFiles::set_list_limit(std::size_t limit) {
  std::lock_guard lk(mu_);
  store_->list_limit = limit;
}

std::vector<ChunkRequest> SimFiles::chunk_requests() {
  std::lock_guard lk(mu_);
  return store_->chunks;
}

// ---- answers -----------------------------------------------------------------------------------

// One request's answers, under the domain's mutex.
struct SimFiles::Answers {
  SimFiles& files;
  Store& st;
  std::vector<SimReply>& out;
  const json::object& raw;

  void send(std::string t, std::chrono::milliseconds delay = {}) {
    out.push_back(SimReply{delay, st.array ? array_form(t) : std::move(t)});
  }
  void undecoded(std::string_view type, const protocol::DecodeError& e) {
    send(text_of(sim::unreadable(type, e)));
  }
  void changed(const Uuid& id) {
    if (st.watched.count(id)) send(text_of(server::ProjectFilesChanged{id}));
  }

  // One chunk of a file, with the plan's faults. `owner` is the request's member that
  // names the file's tree, recorded as sent.
  template <class M>
  void chunk(const M& m, const json::object& raw, bool in_project, const Tree* tree, std::string_view owner) {
    ChunkRequest req{std::string(protocol::tag_of<M>()), m.request_id, m.path, m.offset, m.len, sim::str(raw, owner)};
    st.chunks.push_back(req);
    const ChunkPlan& plan = st.plan;
    const ChunkFault fault = st.chunk_count++ == plan.fault_at ? plan.fault : ChunkFault::None;
    if (fault == ChunkFault::Silence) return;
    const SimFile* f = tree ? tree->file(tree->norm(req.path)) : nullptr;
    const auto fail = [&](const std::string& message) {
      if (in_project) send(text_of(server::ProjectFileChunkError{req.request_id, message}), plan.delay);
      else send(text_of(server::FsChunkError{req.request_id, files.node_id_, message}), plan.delay);
    };
    if (!tree && in_project) return fail("project not found");
    if (!f) return fail("no such file: " + req.path);
    if (fault == ChunkFault::ChunkError) return fail(plan.error_message);
    const std::uint64_t size = size_of(*f);
    std::uint64_t n = req.offset >= size ? 0 : std::min(req.len, size - req.offset);
    if (plan.max_chunk) n = std::min(n, plan.max_chunk);
    bool eof = req.offset + n >= size;
    std::uint64_t offset = req.offset;
    if (fault == ChunkFault::EmptyBeforeEnd) n = 0, eof = false;
    if (fault == ChunkFault::WrongOffset) offset += 1;
    if (fault == ChunkFault::EarlyEof) {
      if (eof && n > 0) n /= 2;  // stop short of the end, then claim it
      eof = true;
    }
    const auto data = as_bytes(read_of(*f, req.offset, n));
    const std::uint64_t total = plan.total_size.value_or(size);
    std::string t = in_project ? text_of(server::ProjectFileChunk{req.request_id, data, offset, total, eof})
                               : text_of(server::FsChunk{req.request_id, files.node_id_, data, offset, total, eof});
    if (fault == ChunkFault::MissingEof) {
      json::value v = json::parse(t);
      v.as_object().erase("eof");
      t = json::serialize(v);
    }
    send(t, plan.delay);
    if (fault == ChunkFault::Twice) send(t, plan.delay);
  }

  // ---- projects

  // The fault the test set on project changes, when it answers in place of the node: true
  // once it has.
  bool project_faulted() {
    if (st.project_fault == ProjectFault::Silence) return true;
    if (st.project_fault != ProjectFault::Error) return false;
    send(text_of(server::Error{st.project_error}));
    return true;
  }
  bool other_project() const { return st.project_fault == ProjectFault::OtherProject; }
  static std::optional<Uuid> node_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto u = Uuid::parse(*text);
    return u ? std::optional<Uuid>(*u) : std::nullopt;
  }

  void list_projects(const client::ListProjects&) { send(text_of(server::ProjectList{st.projects})); }

  void create_project(const client::CreateProject& m) {
    if (project_faulted()) return;
    Project p;
    p.id = random_uuid();
    p.name = m.name;
    p.description = m.description;
    p.working_dir = m.working_dir;
    p.created_at = p.updated_at = now_ms();
    p.node_id = node_of(m.node_id);
    p.run_as_users.insert(m.run_as_users.begin(), m.run_as_users.end());
    p.default_shell = m.default_shell;
    st.projects.push_back(p);
    st.trees.try_emplace(p.id, false);
    send(text_of(server::ProjectCreated{p}));
  }

  // The project a change names; none (and the node's refusal sent) when the node has none.
  Project* changed_project(const Uuid& id) {
    if (project_faulted()) return nullptr;
    Project* p = st.project(id);
    if (!p) send(text_of(server::Error{"project not found"}));
    return p;
  }

  void update_project(const client::UpdateProject& m) {
    Project* p = changed_project(m.project_id);
    if (!p) return;
    if (m.name) p->name = *m.name;
    if (m.description) p->description = *m.description;
    if (m.working_dir) p->working_dir = *m.working_dir;
    if (auto u = node_of(m.node_id)) p->node_id = *u;
    if (m.run_as_users) p->run_as_users = {m.run_as_users->begin(), m.run_as_users->end()};
    if (m.default_shell) p->default_shell = *m.default_shell;
    p->updated_at = now_ms();
    Project answer = *p;
    if (other_project()) answer.id = random_uuid();
    send(text_of(server::ProjectUpdated{answer}));
  }

  void delete_project(const client::DeleteProject& m) {
    Project* p = changed_project(m.project_id);
    if (!p) return;
    const Uuid gone = p->id;
    st.trees.erase(gone);
    st.watched.erase(gone);
    sim::store(st.projects).erase(gone);
    send(text_of(server::ProjectDeleted{other_project() ? random_uuid() : gone}));
  }

  // ---- project files

  // Where a project request points: its tree (none when the node has no such project) and
  // the path in it, as the tree spells it.
  struct InProject {
    Uuid id;
    Tree* tree;
    std::string path;
    std::string request_id;
  };
  InProject in_project(const Uuid& id, const std::string& path, std::string request_id = {}) {
    Tree* t = st.tree(id);
    return {id, t, t ? t->norm(path) : path, std::move(request_id)};
  }
  void file_error(const InProject& at, const std::string& m) {
    send(text_of(server::ProjectFileError{at.id, at.path, m}));
  }
  void action(const InProject& at, std::optional<std::string> err, const std::string& result_path) {
    if (err) return send(text_of(server::ProjectFsActionError{at.id, at.request_id, *err}));
    send(text_of(server::ProjectFsActionResult{at.id, at.request_id, result_path}));
    changed(at.id);
  }
  // An entry action of the project's tree, or the refusal of a project the node lacks.
  template <class M, class Act>
  void project_action(const M& m, const std::string& path, Act act) {
    const InProject at = in_project(m.project_id, path, m.request_id);
    if (!at.tree) return action(at, "project not found", "");
    act(at);
  }

  void read_project_file_chunk(const client::ReadProjectFileChunk& m, const json::object& raw) {
    chunk(m, raw, true, st.tree(m.project_id), "project_id");
  }
  void watch_project_files(const client::WatchProjectFiles& m) { st.watched.insert(m.project_id); }
  void unwatch_project_files(const client::UnwatchProjectFiles& m) { st.watched.erase(m.project_id); }

  void list_project_files(const client::ListProjectFiles& m) {
    const InProject at = in_project(m.project_id, m.path.value_or(""));
    if (!at.tree) return file_error(at, "project not found");
    if (!at.tree->is_dir(at.path)) file_error(at, "no such directory: " + at.path);
    else send(text_of(server::ProjectFileList{at.id, at.path, at.tree->list(at.path)}));
  }
  // The bytes of the file a read names; none (and the refusal sent) when there is no such file.
  std::optional<std::string> project_bytes(const InProject& at) {
    if (!at.tree) return file_error(at, "project not found"), std::nullopt;
    const SimFile* f = at.tree->file(at.path);
    if (!f) return file_error(at, "no such file: " + at.path), std::nullopt;
    return read_of(*f, 0, size_of(*f));
  }
  void read_project_file(const client::ReadProjectFile& m) {
    const InProject at = in_project(m.project_id, m.path);
    if (auto bytes = project_bytes(at))
      send(text_of(server::ProjectFileContent{at.id, at.path, *bytes, sha256_hex(*bytes)}));
  }
  void read_project_file_binary(const client::ReadProjectFileBinary& m) {
    const InProject at = in_project(m.project_id, m.path);
    if (auto bytes = project_bytes(at))
      send(text_of(server::ProjectFileBinary{at.id, at.path, as_bytes(*bytes), mime_of(at.path), sha256_hex(*bytes)}));
  }
  void write_project_file(const client::WriteProjectFile& m) {
    const InProject at = in_project(m.project_id, m.path);
    if (!at.tree) return file_error(at, "project not found");
    const SimFile* f = at.tree->file(at.path);
    const std::string current = f ? sha256_hex(read_of(*f, 0, size_of(*f))) : "";
    if (m.base_sha256 && *m.base_sha256 != current)
      return send(text_of(server::ProjectFileWriteConflict{at.id, at.path, current}));
    if (auto err = at.tree->write(at.path, m.content)) return file_error(at, *err);
    send(text_of(server::ProjectFileSaved{at.id, at.path, sha256_hex(m.content)}));
    changed(at.id);
  }
  void create_project_file(const client::CreateProjectFile& m) {
    project_action(m, m.path, [&](const InProject& at) { action(at, at.tree->create_file(at.path), at.path); });
  }
  void create_project_directory(const client::CreateProjectDirectory& m) {
    project_action(m, m.path, [&](const InProject& at) { action(at, at.tree->mkdir(at.path), at.path); });
  }
  template <class M>
  void transfer_project_entry(const M& m, bool keep) {
    project_action(m, "", [&](const InProject& at) {
      const std::string to = at.tree->norm(m.to);
      action(at, at.tree->transfer(at.tree->norm(m.from), to, keep), to);
    });
  }
  void move_project_entry(const client::MoveProjectEntry& m) { transfer_project_entry(m, false); }
  void copy_project_entry(const client::CopyProjectEntry& m) { transfer_project_entry(m, true); }
  void delete_project_entry(const client::DeleteProjectEntry& m) {
    project_action(m, m.path, [&](const InProject& at) { action(at, at.tree->remove(at.path), at.path); });
  }
  // An upload whose bytes are no Base64 is refused in the node's words for them, read from
  // the request as it came.
  std::optional<std::string> uploaded(std::optional<std::string>& bytes) {
    auto data = protocol::base64_field::decode(sim::str(raw, "data").value_or(""));
    if (!data) return "invalid upload: " + data.error();
    bytes = std::string(data->begin(), data->end());
    return std::nullopt;
  }
  void project_upload_as_sent() {
    const auto pid = sim::uuid(raw, "project_id");
    Tree* t = st.tree(pid);
    const std::string path = sim::str(raw, "path").value_or("");
    const InProject at{pid.value_or(Uuid{}), t, t ? t->norm(path) : path, sim::str(raw, "request_id").value_or("")};
    if (!at.tree) return action(at, "project not found", "");
    std::optional<std::string> bytes;
    if (auto err = uploaded(bytes)) return action(at, *err, at.path);
    action(at, at.tree->write(at.path, std::move(*bytes)), at.path);
  }
  void upload_project_file(const client::UploadProjectFile& m) {
    project_action(m, m.path, [&](const InProject& at) {
      action(at, at.tree->write(at.path, std::string(m.data.bytes.begin(), m.data.bytes.end())), at.path);
    });
  }

  // ---- node files

  Tree& node() { return st.node; }
  void fs_error(const std::string& path, const std::string& m) {
    send(text_of(server::FsError{files.node_id_, path, m}));
  }
  void fs_action(const std::string& request_id, std::optional<std::string> err, const std::string& result_path) {
    if (err) send(text_of(server::FsActionError{files.node_id_, request_id, *err}));
    else send(text_of(server::FsActionResult{files.node_id_, request_id, result_path}));
  }

  void fs_read_chunk(const client::FsReadChunk& m, const json::object& raw) { chunk(m, raw, false, &node(), "node_id"); }

  void fs_list(const client::FsList& m) {
    Tree& t = node();
    const std::string path = t.norm(m.path.value_or("/"));
    if (!t.is_dir(path)) return fs_error(path, (t.exists(path) ? "not a directory: " : "no such directory: ") + path);
    auto entries = t.list(path);
    const bool truncated = st.list_limit && entries.size() > st.list_limit;
    if (truncated) entries.resize(st.list_limit);
    send(text_of(server::FsListResult{files.node_id_, path, t.parent(path), std::move(entries), truncated}));
  }
  void fs_tree(const client::FsTree& m) {
    Tree& t = node();
    const std::string path = t.norm(m.path);
    if (!t.is_dir(path)) return fs_error(path, "no such directory: " + path);
    server::FsTreeResult tree{files.node_id_, path, {}, false};
    for (const auto& [p, file] : t.files)
      if (t.under(p, path)) tree.files.push_back({p, size_of(file)});
    send(text_of(tree));
  }
  std::optional<std::string> fs_bytes(const std::string& path) {
    const SimFile* f = node().file(path);
    if (!f) return fs_error(path, "no such file: " + path), std::nullopt;
    return read_of(*f, 0, size_of(*f));
  }
  void fs_read_text(const client::FsReadText& m) {
    const std::string path = node().norm(m.path);
    if (auto bytes = fs_bytes(path)) send(text_of(server::FsTextContent{files.node_id_, path, *bytes, sha256_hex(*bytes)}));
  }
  void fs_read_binary(const client::FsReadBinary& m) {
    const std::string path = node().norm(m.path);
    if (auto bytes = fs_bytes(path))
      send(text_of(server::FsBinaryContent{files.node_id_, path, as_bytes(*bytes), mime_of(path), sha256_hex(*bytes)}));
  }
  void fs_write_text(const client::FsWriteText& m) {
    Tree& t = node();
    const std::string path = t.norm(m.path);
    const SimFile* f = t.file(path);
    const std::string current = f ? sha256_hex(read_of(*f, 0, size_of(*f))) : "";
    if (m.base_sha256 && *m.base_sha256 != current)
      return send(text_of(server::FsWriteConflict{files.node_id_, path, current}));
    if (auto err = t.write(path, m.content)) return fs_error(path, *err);
    send(text_of(server::FsSaved{files.node_id_, path, sha256_hex(m.content)}));
  }
  void fs_create_file(const client::FsCreateFile& m) {
    const std::string path = node().norm(m.path);
    fs_action(m.request_id, node().create_file(path), path);
  }
  void fs_create_dir(const client::FsCreateDir& m) {
    const std::string path = node().norm(m.path);
    fs_action(m.request_id, node().mkdir(path), path);
  }
  void fs_move(const client::FsMove& m) {
    const std::string to = node().norm(m.to);
    fs_action(m.request_id, node().transfer(node().norm(m.from), to, false), to);
  }
  void fs_copy(const client::FsCopy& m) {
    const std::string to = node().norm(m.to);
    fs_action(m.request_id, node().transfer(node().norm(m.from), to, true), to);
  }
  void fs_delete(const client::FsDelete& m) {
    const std::string path = node().norm(m.path);
    fs_action(m.request_id, node().remove(path), path);
  }
  void fs_upload_as_sent() {
    const std::string path = node().norm(sim::str(raw, "path").value_or(""));
    const std::string request_id = sim::str(raw, "request_id").value_or("");
    std::optional<std::string> bytes;
    if (auto err = uploaded(bytes)) return fs_action(request_id, *err, path);
    fs_action(request_id, node().write(path, std::move(*bytes)), path);
  }
  void fs_upload(const client::FsUpload& m) {
    const std::string path = node().norm(m.path);
    fs_action(m.request_id, node().write(path, std::string(m.data.bytes.begin(), m.data.bytes.end())), path);
  }
};

std::vector<SimReply> SimFiles::answer(std::string_view text) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_projects>(),
      sim::answer<&Answers::create_project>(),
      sim::answer<&Answers::update_project>(),
      sim::answer<&Answers::delete_project>(),
      sim::answer<&Answers::read_project_file_chunk>(),
      sim::answer<&Answers::watch_project_files>(),
      sim::answer<&Answers::unwatch_project_files>(),
      sim::answer<&Answers::list_project_files>(),
      sim::answer<&Answers::read_project_file>(),
      sim::answer<&Answers::read_project_file_binary>(),
      sim::answer<&Answers::write_project_file>(),
      sim::answer<&Answers::create_project_file>(),
      sim::answer<&Answers::create_project_directory>(),
      sim::answer<&Answers::move_project_entry>(),
      sim::answer<&Answers::copy_project_entry>(),
      sim::answer<&Answers::delete_project_entry>(),
      sim::answer<&Answers::upload_project_file>().unreadable(&Answers::project_upload_as_sent),
      sim::answer<&Answers::fs_read_chunk>(),
      sim::answer<&Answers::fs_list>(),
      sim::answer<&Answers::fs_tree>(),
      sim::answer<&Answers::fs_read_text>(),
      sim::answer<&Answers::fs_read_binary>(),
      sim::answer<&Answers::fs_write_text>(),
      sim::answer<&Answers::fs_create_file>(),
      sim::answer<&Answers::fs_create_dir>(),
      sim::answer<&Answers::fs_move>(),
      sim::answer<&Answers::fs_copy>(),
      sim::answer<&Answers::fs_delete>(),
      sim::answer<&Answers::fs_upload>().unreadable(&Answers::fs_upload_as_sent),
  };
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return {};
  const json::object& request = v.as_object();
  const std::string type = sim::str(request, "type").value_or("");

  std::lock_guard lk(mu_);
  std::vector<SimReply> out;
  Answers a{*this, *store_, out, request};
  kRows.answer(a, type, request);
  return out;
}

}  // namespace marnox::testsupport
