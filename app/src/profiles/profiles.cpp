#include "marnox/app/profiles.hpp"
#include "profiles/profiles_text.hpp"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include <fmt/format.h>

#include <boost/json/parse.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/paths.hpp"
#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/files.hpp"
#include "marnox/util/identity.hpp"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace marnox::app::profiles {
namespace {

constexpr const char* kTarget = "marnox_app_lib::profiles";

std::mutex g_dir_mutex;
std::optional<fs::path> g_app_config_dir;

using util::files::os_error_text;

const json::value* member(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->value();
}
std::optional<std::string> str_member(const json::object& o, std::string_view key) {
  auto* v = member(o, key);
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}
bool bool_member(const json::object& o, std::string_view key) {
  auto* v = member(o, key);
  return v && v->is_bool() && v->as_bool();
}
std::optional<std::uint64_t> uint_member(const json::object& o, std::string_view key) {
  auto* v = member(o, key);
  if (!v) return std::nullopt;
  if (v->is_uint64()) return v->as_uint64();
  if (v->is_int64() && v->as_int64() >= 0) return static_cast<std::uint64_t>(v->as_int64());
  return std::nullopt;
}
std::vector<std::string> strings_of(const json::object& o, std::string_view key) {
  std::vector<std::string> out;
  auto* v = member(o, key);
  if (v && v->is_array())
    for (auto& e : v->as_array())
      if (e.is_string()) out.emplace_back(e.as_string());
  return out;
}
NodeEntry bare_node(std::string address) {
  NodeEntry n;
  n.address = std::move(address);
  return n;
}

// What reading keeps: a profile needs its name and token, a node its address; anything
// else is left out. Saving checks the same rules, to keep a copy of what reading left out.
bool has_strings(const json::value& v, std::initializer_list<std::string_view> keys) {
  return v.is_object() &&
         std::all_of(keys.begin(), keys.end(), [&](std::string_view k) { return str_member(v.as_object(), k).has_value(); });
}
bool readable_profile(const json::value& v) { return has_strings(v, {"name", "token"}); }
bool readable_node(const json::value& v) { return has_strings(v, {"address"}); }
// The profile's "nodes" when they are read as node objects (a list holding at least one);
// the older layouts, addresses or host and port, are migrated whole.
const json::array* node_objects(const json::object& o) {
  const json::value* nodes = member(o, "nodes");
  if (!nodes || !nodes->is_array()) return nullptr;
  const auto& list = nodes->as_array();
  return std::any_of(list.begin(), list.end(), [](const json::value& n) { return n.is_object(); }) ? &list : nullptr;
}

enum class FileState { Missing, NotAFile, Unreadable, Parsed };

// Reads and parses the file. `arr` is filled only when the text is a JSON array.
FileState read_file(const fs::path& path, json::array& arr) {
  auto text = util::files::read_settings_file(path);
  if (!text) {
    switch (text.error()) {
      case util::files::SettingsMiss::Missing: return FileState::Missing;
      case util::files::SettingsMiss::NotAFile: return FileState::NotAFile;
      case util::files::SettingsMiss::Unreadable: break;
    }
    return FileState::Unreadable;
  }
  auto parsed = parse_profiles_array(*text);
  if (!parsed) return FileState::Unreadable;
  arr = std::move(*parsed);
  return FileState::Parsed;
}

// Where a copy of the file went, or why it could not be made: that error.
std::error_code log_aside(const util::files::MovedAside& aside, const fs::path& path, const std::string& done,
                          const std::string& not_done) {
  if (aside.error)
    app_log::warn(kTarget, "profiles: " + not_done, {{"path", path.string()}, {"error", aside.error.message()}});
  else
    app_log::warn(kTarget, "profiles: " + done, {{"path", path.string()}, {"moved_to", aside.to.string()}});
  return aside.error;
}

// A file we cannot read would otherwise be replaced by the next save and the user's
// logins lost; keep it beside the new one instead.
std::error_code move_aside(const fs::path& path) {
  return log_aside(util::files::move_aside_corrupt(path), path, "moved an unreadable profiles file aside",
                   "could not move an unreadable profiles file aside");
}

// Whether reading leaves out a profile, or a node of a profile read from its node objects.
bool drops_entries(const json::array& arr) {
  for (auto& e : arr) {
    if (!readable_profile(e)) return true;
    if (const json::array* nodes = node_objects(e.as_object()))
      if (!std::all_of(nodes->begin(), nodes->end(), readable_node)) return true;
  }
  return false;
}

std::error_code keep_aside(const fs::path& path) {
  return log_aside(util::files::keep_copy_aside(path), path, "kept a copy of a profiles file with unreadable entries",
                   "could not keep a copy of a profiles file with unreadable entries");
}

// mkdir -p, creating every missing folder with mode 0700 (the folder holds credentials).
Status<std::error_code> create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return Unit{};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return Unit{};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    auto up = create_private_dirs(dir.parent_path());
    if (!up) return up;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return unexpected(std::error_code(errno, std::generic_category()));
  return Unit{};
}

std::string random_hex32() {
  std::uint8_t b[16];
  gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b);
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  return base::hex::encode(b);
}

}  // namespace

void set_app_config_dir(const fs::path& dir) {
  std::lock_guard lk(g_dir_mutex);
  if (!g_app_config_dir) g_app_config_dir = dir;
}

std::optional<fs::path> app_config_dir() {
  std::lock_guard lk(g_dir_mutex);
  return g_app_config_dir;
}

fs::path profiles_path() {
  if (auto v = env_compat::var("PROFILES_PATH")) return fs::path(*v);
  if (auto d = app_config_dir()) return *d / kFileName;
  if (auto d = paths::project_config_dir()) return *d / kFileName;
  app_log::warn(kTarget,
                "could not determine a per-user configuration directory; profiles may not persist");
  return fs::path(kFileName);
}

std::optional<NodeEntry> migrate_node(const json::value& v) {
  if (!readable_node(v)) return std::nullopt;
  auto& o = v.as_object();
  NodeEntry n;
  n.address = *str_member(o, "address");
  n.node_id = str_member(o, "node_id").value_or("");
  n.display_name = str_member(o, "display_name");
  n.addresses = strings_of(o, "addresses");
  if (auto e = str_member(o, "pilk_endpoint_id"); e && !e->empty()) n.pilk_endpoint_id = e;
  if (auto r = str_member(o, "pilk_relay_url"); r && !r->empty()) n.pilk_relay_url = r;
  if (auto id = str_member(o, "identity"); id && !id->empty()) {
    if (util::identity::parse_identity_hex(*id))
      n.identity = *id;
    else
      app_log::warn(kTarget, "profiles: dropping a malformed node identity pin");
  }
  if (!n.identity && n.pilk_endpoint_id && util::identity::parse_identity_hex(*n.pilk_endpoint_id))
    n.identity = n.pilk_endpoint_id;
  return n;
}

std::optional<ConnectionProfile> migrate_profile(const json::value& v) {
  if (!readable_profile(v)) return std::nullopt;
  auto& o = v.as_object();
  ConnectionProfile p;
  p.name = *str_member(o, "name");
  p.token = *str_member(o, "token");
  p.is_default = bool_member(o, "is_default");
  p.use_tls = bool_member(o, "use_tls");
  p.updated_at = uint_member(o, "updated_at").value_or(0);
  p.cluster_token = str_member(o, "cluster_token");
  p.plaintext_poll_hosts = strings_of(o, "plaintext_poll_hosts");

  const json::value* nodes = member(o, "nodes");
  const json::array* node_list = node_objects(o);
  auto legacy_addresses = strings_of(o, "addresses");
  const json::value* addr_v = member(o, "addresses");
  bool addresses_nonempty = addr_v && addr_v->is_array() && !addr_v->as_array().empty();

  if (node_list) {
    for (auto& e : *node_list)
      if (auto n = migrate_node(e)) p.nodes.push_back(std::move(*n));
  } else if (addresses_nonempty) {
    for (auto& a : legacy_addresses) p.nodes.push_back(bare_node(a));
  } else {
    std::string host = str_member(o, "host").value_or("127.0.0.1");
    std::uint64_t port = uint_member(o, "port").value_or(9178);
    std::string primary = host + ":" + std::to_string(port);
    p.nodes.push_back(bare_node(primary));
    if (nodes && nodes->is_array())
      for (auto& e : nodes->as_array())
        if (e.is_string() && e.as_string() != primary) p.nodes.push_back(bare_node(std::string(e.as_string())));
  }
  return p;
}

std::optional<json::array> parse_profiles_array(std::string_view text) {
  if (!base::utf8::is_valid(text)) return std::nullopt;
  boost::system::error_code ec;
  auto v = json::parse(text, ec);
  if (ec || !v.is_array()) return std::nullopt;
  return std::move(v.as_array());
}

std::optional<std::vector<ConnectionProfile>> read_profiles_text(std::string_view text) {
  auto arr = parse_profiles_array(text);
  if (!arr) return std::nullopt;
  return migrate_profiles(*arr);
}

std::vector<ConnectionProfile> migrate_profiles(const json::array& arr) {
  std::vector<ConnectionProfile> out;
  for (auto& e : arr)
    if (auto p = migrate_profile(e)) out.push_back(std::move(*p));
  return out;
}

std::vector<ConnectionProfile> load_profiles() {
  auto path = profiles_path();
  json::array arr;
  switch (read_file(path, arr)) {
    case FileState::Missing:
    case FileState::NotAFile: return {};
    case FileState::Unreadable: (void)move_aside(path); return {};
    case FileState::Parsed: break;
  }
  return migrate_profiles(arr);
}

std::string render_profiles(const std::vector<ConnectionProfile>& list) {
  return protocol::to_json_pretty(list);
}

Status<> save_profiles(const std::vector<ConnectionProfile>& list) {
  auto path = profiles_path();
  auto fail = [&](const std::string& cause) -> Status<> {
    return unexpected("failed to save profiles to " + path.string() + ": " + cause);
  };
  if (!path.has_filename()) return fail(path.string() + " has no file name");
  if (path.has_parent_path()) {
    if (auto s = create_private_dirs(path.parent_path()); !s) return fail(os_error_text(s.error().value()));
  }
  {
    // Never replace a file we could not read, nor one with logins we had to leave out when
    // reading it: they would be gone for good.
    json::array existing;
    const FileState found = read_file(path, existing);
    std::error_code aside;
    if (found == FileState::Unreadable) aside = move_aside(path);
    if (found == FileState::Parsed && drops_entries(existing)) aside = keep_aside(path);
    // No copy: the file stays as it is, and so does what the save could not keep.
    if (aside) return fail("the file there could not be kept aside: " + os_error_text(aside.value()));
  }
  std::string text = render_profiles(list);
  if (auto s = write_private_file(path, text); !s) return fail(os_error_text(s.error().value()));
  return Unit{};
}

Status<std::error_code> write_private_file(const fs::path& target, std::string_view bytes) {
  if (!target.has_filename()) return unexpected(std::make_error_code(std::errc::invalid_argument));
  auto tmp = target.parent_path() / fmt::format(".{}.{}.tmp", target.filename().string(), random_hex32());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
  auto fail = [&](int err) -> Status<std::error_code> {
    ::unlink(tmp.c_str());
    return unexpected(std::error_code(err, std::generic_category()));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; a failure here does not undo the write.
  auto dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Unit{};
}

Status<> write_private_file_text(const fs::path& target, std::string_view bytes) {
  auto s = write_private_file(target, bytes);
  if (s) return Unit{};
  if (!target.has_filename()) return unexpected(target.string() + " has no file name");
  return unexpected(os_error_text(s.error().value()));
}

Expected<ConnectionProfile> read_profile_arg(const json::value& v) {
  auto r = protocol::from_json_value<ConnectionProfileArg>(v);
  if (!r) return unexpected(r.error().what());
  return std::move(static_cast<ConnectionProfile&>(*r));
}

}  // namespace marnox::app::profiles
