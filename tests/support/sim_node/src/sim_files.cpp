#include "marnox/testsupport/sim_files.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <boost/json.hpp>

#include <algorithm>
#include <utility>

#include "marnox/base/hex.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/domains.hpp"

namespace marnox::testsupport {

namespace json = boost::json;
namespace server = protocol::server;
using protocol::FsEntry;
using protocol::FsEntryKind;
using protocol::Project;
using protocol::Uuid;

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

// Members of a client message.
struct Args {
  const json::object& o;
  std::optional<std::string> text(const char* key) const {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::optional<std::string>(std::string(v->as_string())) : std::nullopt;
  }
  std::string str(const char* key) const { return text(key).value_or(""); }
  std::uint64_t u64(const char* key) const {
    const auto* v = o.if_contains(key);
    if (v && v->is_uint64()) return v->as_uint64();
    if (v && v->is_int64() && v->as_int64() >= 0) return static_cast<std::uint64_t>(v->as_int64());
    return 0;
  }
  std::optional<Uuid> uuid(const char* key) const {
    auto t = text(key);
    if (!t) return std::nullopt;
    auto u = Uuid::parse(*t);
    return u ? std::optional<Uuid>(*u) : std::nullopt;
  }
};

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

  Project* project(const Uuid& id) {
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == id; });
    return it == projects.end() ? nullptr : &*it;
  }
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

std::vector<SimReply> SimFiles::answer(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return {};
  const Args a{v.as_object()};
  const std::string type = a.str("type");

  std::lock_guard lk(mu_);
  Store& st = *store_;
  std::vector<SimReply> out;
  const auto send = [&](std::string t, std::chrono::milliseconds delay = {}) {
    out.push_back(SimReply{delay, st.array ? array_form(t) : std::move(t)});
  };
  const auto changed = [&](const Uuid& id) {
    if (st.watched.count(id)) send(text_of(server::ProjectFilesChanged{id}));
  };

  // One chunk of a file, with the plan's faults.
  const auto chunk = [&](bool in_project, const Tree* tree, const std::string& owner) {
    ChunkRequest req{type, a.str("request_id"), a.str("path"), a.u64("offset"), a.u64("len"), a.text(owner.c_str())};
    st.chunks.push_back(req);
    const ChunkPlan& plan = st.plan;
    const ChunkFault fault = st.chunk_count++ == plan.fault_at ? plan.fault : ChunkFault::None;
    if (fault == ChunkFault::Silence) return;
    const SimFile* f = tree ? tree->file(tree->norm(req.path)) : nullptr;
    const auto fail = [&](const std::string& message) {
      if (in_project) send(text_of(server::ProjectFileChunkError{req.request_id, message}), plan.delay);
      else send(text_of(server::FsChunkError{req.request_id, node_id_, message}), plan.delay);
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
                               : text_of(server::FsChunk{req.request_id, node_id_, data, offset, total, eof});
    if (fault == ChunkFault::MissingEof) {
      json::value m = json::parse(t);
      m.as_object().erase("eof");
      t = json::serialize(m);
    }
    send(t, plan.delay);
    if (fault == ChunkFault::Twice) send(t, plan.delay);
  };

  // ---- projects
  if (type == "list_projects") {
    send(text_of(server::ProjectList{st.projects}));
  } else if (type == "create_project" || type == "update_project" || type == "delete_project") {
    if (st.project_fault == ProjectFault::Silence) return out;
    if (st.project_fault == ProjectFault::Error) {
      send(text_of(server::Error{st.project_error}));
      return out;
    }
    const bool other = st.project_fault == ProjectFault::OtherProject;
    if (type == "create_project") {
      Project p;
      p.id = random_uuid();
      p.name = a.str("name");
      p.description = a.text("description");
      p.working_dir = a.str("working_dir");
      p.created_at = p.updated_at = now_ms();
      p.node_id = a.uuid("node_id");
      if (const auto* users = a.o.if_contains("run_as_users"); users && users->is_object())
        for (const auto& u : users->as_object())
          if (u.value().is_string()) p.run_as_users[std::string(u.key())] = std::string(u.value().as_string());
      p.default_shell = a.text("default_shell");
      st.projects.push_back(p);
      st.trees.try_emplace(p.id, false);
      send(text_of(server::ProjectCreated{p}));
      return out;
    }
    const auto id = a.uuid("project_id");
    Project* p = id ? st.project(*id) : nullptr;
    if (!p) {
      send(text_of(server::Error{"project not found"}));
      return out;
    }
    if (type == "update_project") {
      if (auto t = a.text("name")) p->name = *t;
      if (auto t = a.text("description")) p->description = *t;
      if (auto t = a.text("working_dir")) p->working_dir = *t;
      if (auto u = a.uuid("node_id")) p->node_id = *u;
      if (const auto* users = a.o.if_contains("run_as_users"); users && users->is_object()) {
        p->run_as_users.clear();
        for (const auto& u : users->as_object())
          if (u.value().is_string()) p->run_as_users[std::string(u.key())] = std::string(u.value().as_string());
      }
      if (auto t = a.text("default_shell")) p->default_shell = *t;
      p->updated_at = now_ms();
      Project answer = *p;
      if (other) answer.id = random_uuid();
      send(text_of(server::ProjectUpdated{answer}));
    } else {
      const Uuid gone = p->id;
      st.trees.erase(gone);
      st.watched.erase(gone);
      std::erase_if(st.projects, [&](const Project& q) { return q.id == gone; });
      send(text_of(server::ProjectDeleted{other ? random_uuid() : gone}));
    }
    return out;
  }

  // ---- project files
  if (type.find("project_file") != std::string::npos || type.find("project_entry") != std::string::npos ||
      type == "create_project_directory") {
    const auto pid = a.uuid("project_id");
    Tree* t = st.tree(pid);
    if (type == "read_project_file_chunk") {
      chunk(true, t, "project_id");
      return out;
    }
    if (type == "watch_project_files" || type == "unwatch_project_files") {
      if (pid && type[0] == 'w') st.watched.insert(*pid);
      else if (pid) st.watched.erase(*pid);
      return out;
    }
    const Uuid id = pid.value_or(Uuid{});
    const std::string path = t ? t->norm(a.text("path").value_or("")) : a.str("path");
    const std::string request_id = a.str("request_id");
    const auto file_error = [&](const std::string& m) { send(text_of(server::ProjectFileError{id, path, m})); };
    const auto action = [&](std::optional<std::string> err, const std::string& result_path) {
      if (err) return send(text_of(server::ProjectFsActionError{id, request_id, *err}));
      send(text_of(server::ProjectFsActionResult{id, request_id, result_path}));
      changed(id);
    };
    if (!t) {
      if (type == "list_project_files" || type == "read_project_file" || type == "read_project_file_binary" ||
          type == "write_project_file")
        file_error("project not found");
      else
        action("project not found", "");
      return out;
    }
    const SimFile* f = t->file(path);
    if (type == "list_project_files") {
      if (!t->is_dir(path)) file_error("no such directory: " + path);
      else send(text_of(server::ProjectFileList{id, path, t->list(path)}));
    } else if (type == "read_project_file" || type == "read_project_file_binary") {
      if (!f) return file_error("no such file: " + path), out;
      const std::string bytes = read_of(*f, 0, size_of(*f));
      if (type == "read_project_file") send(text_of(server::ProjectFileContent{id, path, bytes, sha256_hex(bytes)}));
      else send(text_of(server::ProjectFileBinary{id, path, as_bytes(bytes), mime_of(path), sha256_hex(bytes)}));
    } else if (type == "write_project_file") {
      const std::string current = f ? sha256_hex(read_of(*f, 0, size_of(*f))) : "";
      if (auto base = a.text("base_sha256"); base && *base != current)
        return send(text_of(server::ProjectFileWriteConflict{id, path, current})), out;
      const std::string content = a.str("content");
      if (auto err = t->write(path, content)) return file_error(*err), out;
      send(text_of(server::ProjectFileSaved{id, path, sha256_hex(content)}));
      changed(id);
    } else if (type == "create_project_file") {
      action(t->create_file(path), path);
    } else if (type == "create_project_directory") {
      action(t->mkdir(path), path);
    } else if (type == "move_project_entry" || type == "copy_project_entry") {
      const std::string to = t->norm(a.str("to"));
      action(t->transfer(t->norm(a.str("from")), to, type[0] == 'c'), to);
    } else if (type == "delete_project_entry") {
      action(t->remove(path), path);
    } else if (type == "upload_project_file") {
      auto data = protocol::base64_field::decode(a.str("data"));
      if (!data) action("invalid upload: " + data.error(), path);
      else action(t->write(path, std::string(data->begin(), data->end())), path);
    }
    return out;
  }

  // ---- node files
  if (type.rfind("fs_", 0) != 0) return out;
  Tree& t = st.node;
  if (type == "fs_read_chunk") {
    chunk(false, &t, "node_id");
    return out;
  }
  const std::string path = t.norm(type == "fs_list" ? a.text("path").value_or("/") : a.str("path"));
  const std::string request_id = a.str("request_id");
  const SimFile* f = t.file(path);
  const auto fs_error = [&](const std::string& m) { send(text_of(server::FsError{node_id_, path, m})); };
  const auto action = [&](std::optional<std::string> err, const std::string& result_path) {
    if (err) send(text_of(server::FsActionError{node_id_, request_id, *err}));
    else send(text_of(server::FsActionResult{node_id_, request_id, result_path}));
  };
  if (type == "fs_list") {
    if (!t.is_dir(path)) return fs_error((t.exists(path) ? "not a directory: " : "no such directory: ") + path), out;
    auto entries = t.list(path);
    const bool truncated = st.list_limit && entries.size() > st.list_limit;
    if (truncated) entries.resize(st.list_limit);
    send(text_of(server::FsListResult{node_id_, path, t.parent(path), std::move(entries), truncated}));
  } else if (type == "fs_tree") {
    if (!t.is_dir(path)) return fs_error("no such directory: " + path), out;
    server::FsTreeResult tree{node_id_, path, {}, false};
    for (const auto& [p, file] : t.files)
      if (t.under(p, path)) tree.files.push_back({p, size_of(file)});
    send(text_of(tree));
  } else if (type == "fs_read_text" || type == "fs_read_binary") {
    if (!f) return fs_error("no such file: " + path), out;
    const std::string bytes = read_of(*f, 0, size_of(*f));
    if (type == "fs_read_text") send(text_of(server::FsTextContent{node_id_, path, bytes, sha256_hex(bytes)}));
    else send(text_of(server::FsBinaryContent{node_id_, path, as_bytes(bytes), mime_of(path), sha256_hex(bytes)}));
  } else if (type == "fs_write_text") {
    const std::string current = f ? sha256_hex(read_of(*f, 0, size_of(*f))) : "";
    if (auto base = a.text("base_sha256"); base && *base != current)
      return send(text_of(server::FsWriteConflict{node_id_, path, current})), out;
    const std::string content = a.str("content");
    if (auto err = t.write(path, content)) return fs_error(*err), out;
    send(text_of(server::FsSaved{node_id_, path, sha256_hex(content)}));
  } else if (type == "fs_create_file") {
    action(t.create_file(path), path);
  } else if (type == "fs_create_dir") {
    action(t.mkdir(path), path);
  } else if (type == "fs_move" || type == "fs_copy") {
    const std::string to = t.norm(a.str("to"));
    action(t.transfer(t.norm(a.str("from")), to, type == "fs_copy"), to);
  } else if (type == "fs_delete") {
    action(t.remove(path), path);
  } else if (type == "fs_upload") {
    auto data = protocol::base64_field::decode(a.str("data"));
    if (!data) action("invalid upload: " + data.error(), path);
    else action(t.write(path, std::string(data->begin(), data->end())), path);
  }
  return out;
}

}  // namespace marnox::testsupport
