#include "marnox/app/storage.hpp"

#include <set>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/paths.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/file_names.hpp"
#include "marnox/web/framework.hpp"

namespace fs = std::filesystem;

namespace marnox::app::storage {

std::string location_key(const fs::path& p) { return base::utf8::to_valid(util::file_names::plain_path(p).native()); }

std::uint64_t directory_size(const fs::path& root) {
  std::uint64_t total = 0;
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    auto dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      auto st = it->symlink_status(e2);
      if (e2) continue;
      if (fs::is_regular_file(st)) {
        auto sz = fs::file_size(it->path(), e2);
        if (e2) continue;
        total = (total > UINT64_MAX - sz) ? UINT64_MAX : total + sz;
      } else if (fs::is_directory(st)) {
        stack.push_back(it->path());
      }
    }
  }
  return total;
}

Expected<std::vector<Root>> storage_roots(const web::PathResolver& paths) {
  std::vector<Root> roots;
  auto data = paths.app_data_dir();
  if (!data) return unexpected(data.error());
  roots.emplace_back("App data", *data);
  auto local = paths.app_local_data_dir();
  if (!local) return unexpected(local.error());
  roots.emplace_back("Local app data", *local);
  auto config = paths.app_config_dir();
  if (!config) return unexpected(config.error());
  roots.emplace_back("Configuration", *config);
  auto cache = paths.app_cache_dir();
  if (!cache) return unexpected(cache.error());
  roots.emplace_back("Cache", *cache);
  if (auto d = paths::project_data_dir()) roots.emplace_back("Logs and downloads", *d);
  if (auto d = paths::project_config_dir()) roots.emplace_back("Account state", *d);
  std::set<std::string> seen;
  std::vector<Root> kept;
  for (auto& r : roots)
    if (seen.insert(location_key(r.second)).second) kept.push_back(std::move(r));
  return kept;
}

Expected<ClientStorageInfo> measure(const web::PathResolver& paths) {
  auto roots = storage_roots(paths);
  if (!roots) return unexpected(roots.error());
  ClientStorageInfo info;
  for (auto& [label, path] : *roots) {
    ClientStorageLocation loc{label, location_key(path), directory_size(path)};
    info.total_used_bytes =
        info.total_used_bytes > UINT64_MAX - loc.used_bytes ? UINT64_MAX : info.total_used_bytes + loc.used_bytes;
    info.locations.push_back(std::move(loc));
  }
  return info;
}

Status<> open_folder(const web::PathResolver& paths, const std::string& path) {
  auto roots = storage_roots(paths);
  if (!roots) return unexpected(roots.error());
  auto key = location_key(fs::path(path));
  bool known = false;
  for (auto& r : *roots)
    if (location_key(r.second) == key) known = true;
  if (!known) return unexpected(std::string("path is not a Marnox client storage location"));
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return unexpected("failed to create storage folder: " + ec.message());
  if (auto s = app_log::spawn_opener(path); !s) return unexpected("failed to open folder: " + s.error());
  return Unit{};
}

namespace {

Task<Expected<ClientStorageInfo>> get_client_storage_info(CallContext& ctx) {
  const web::PathResolver* paths = &ctx.app->paths();
  using R = std::optional<Expected<ClientStorageInfo>>;
  // The walk reads through error codes and does not throw.
  auto job = run_blocking([paths]() -> R { return measure(*paths); });
  R r = co_await std::move(job);
  if (!r) co_return unexpected(std::string("failed to measure client storage: the job did not finish"));
  co_return std::move(*r);
}

struct OpenFolderArgs {
  std::string path;
};
MARNOX_RECORD(OpenFolderArgs, "OpenFolderArgs", field<&OpenFolderArgs::path>());

// Opens one of this client's own folders in the file manager.
Task<Status<>> open_client_storage_folder(CallContext& ctx, const OpenFolderArgs& a) {
  co_return open_folder(ctx.app->paths(), a.path);
}

const CommandRow kRows[] = {
    command<&get_client_storage_info>("get_client_storage_info"),
    command<&open_client_storage_folder>("open_client_storage_folder"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::storage
