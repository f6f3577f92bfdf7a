// Updating this client: checking a release manifest named by URL, staging this install's
// installer from it, and installing a staged artefact (package manager, tarball or
// AppImage), which ends with the new version running or the client quitting for the
// package manager.
#include "marnox/protocol/codec_impl.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/app/file_name_lock.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/remote_update.hpp"
#include "marnox/web/framework.hpp"
#include "marnox/app/updates/installer.hpp"
#include "marnox/app/client_artifacts.hpp"

#include "artifact_args.hpp"

namespace marnox::app::client_update {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
namespace ru = util::remote_update;
using protocol::ClientArtifactInfo;

constexpr std::string_view kLogTarget = "marnox::client_update";

struct ManifestArgs {
  std::string manifest_url;
  std::optional<std::string> token;
};
MARNOX_RECORD(ManifestArgs, "ManifestArgs", camel_case_keys, field<&ManifestArgs::manifest_url>(),
              field<&ManifestArgs::token>(Masked));

struct RemoteManifestSummary {
  std::string version;
  std::string build_date;
  std::uint32_t artifact_count = 0;
};
MARNOX_RECORD(RemoteManifestSummary, "RemoteManifestSummary", field<&RemoteManifestSummary::version>(),
              field<&RemoteManifestSummary::build_date>(),
              field<&RemoteManifestSummary::artifact_count>());

struct StagedUpdate {
  ClientArtifactInfo artifact;
  std::string path;
};
MARNOX_RECORD(StagedUpdate, "StagedUpdate", field<&StagedUpdate::artifact>(),
              field<&StagedUpdate::path>());

// Not a forwarding row, like every command here: the manifest is fetched over HTTP.
Task<Expected<RemoteManifestSummary>> check_remote_manifest(CallContext&, const ManifestArgs& a) {
  auto http = ru::build_client_for(a.token);
  if (!http) co_return unexpected("build http client failed: " + http.error());
  auto fetch = ru::fetch_manifest(*http, a.manifest_url);
  auto m = co_await std::move(fetch);
  if (!m) co_return unexpected("manifest fetch failed: " + m.error());
  co_return RemoteManifestSummary{m->version, m->build_date, static_cast<std::uint32_t>(m->artifacts.size())};
}

// Downloads this install's installer from the manifest into the staging folder, once.
Task<Expected<StagedUpdate>> update_app_from_url(CallContext& ctx, const ManifestArgs& a) {
  const std::string platform = client_artifacts::current_client_platform();
  auto http = ru::build_client_for(a.token);
  if (!http) co_return unexpected("build http client failed: " + http.error());
  auto fetch = ru::fetch_manifest(*http, a.manifest_url);
  auto m = co_await std::move(fetch);
  if (!m) co_return unexpected("manifest fetch failed: " + m.error());
  const auto* found = m->find(protocol::RemoteArtifactKind::AppInstaller, platform);
  if (!found)
    co_return unexpected(
        fmt::format("remote manifest (v{}) has no app_installer artifact for platform {}", m->version, platform));
  auto info = ClientArtifactInfo::from_remote(found->artifact);
  auto place = client_artifacts::place_offered_artifact(*info);
  if (!place) co_return unexpected(std::move(place.error()));

  // A second update of the same file waits here and then finds it staged.
  auto locking = downloads::lock_file_name(place->final_path);
  auto guard = co_await std::move(locking);
  if (auto staged = client_artifacts::verified_path(place->final_path, info->sha256, info->size))
    co_return StagedUpdate{*info, *staged};

  web::Framework* app = ctx.app;
  const std::string filename = info->filename;
  ru::DownloadProgress progress = [app, filename](std::uint64_t received, std::uint64_t size) {
    if (!app) return;
    (void)app->emit("kolm:remote-update-progress",
                    json::object{{"filename", filename}, {"offset", received}, {"total_size", size}});
  };
  auto download = ru::download_artifact_to(*http, a.manifest_url, *found, place->dir, std::move(progress));
  auto done = co_await std::move(download);
  if (!done) co_return unexpected("download failed: " + done.error());
  co_return StagedUpdate{*info, base::utf8::to_valid(done->string())};
}

// Ends the application half a second after the answer went out; nothing cancels it.
void quit_soon(web::Framework* app) {
  std::thread([app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (app) app->exit(0);
  }).detach();
}

// Checks the staged artefact against its signed digest and installs it.
Task<Expected<Unit>> apply_client_update(CallContext& ctx, const client_artifacts::ArtifactArgs& a) {
  auto place = client_artifacts::place_offered_artifact(a.artifact);
  if (!place) co_return unexpected(std::move(place.error()));
  const fs::path& path = place->final_path;
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found || ec)
    co_return unexpected(fmt::format("artifact not found at {} - download it again", path.string()));
  auto intact = client_artifacts::verified_path(path, a.artifact.sha256, a.artifact.size);
  if (!intact)
    co_return unexpected(fmt::format("Update rejected: {} does not match its signed SHA-256 - download it again",
                                     a.artifact.filename));
  app_log::info(kLogTarget, "installing a verified update",
                {{"path", *intact}, {"version", a.artifact.version}, {"key_id", place->verified.key_id}});

  const std::string file = *intact;
  const auto form = updates::install_form(file);
  if (form == updates::InstallForm::Unsupported) co_return unexpected("unsupported linux artifact: " + file);
  // The unprivileged tar of a user-owned install is waited for: off the workers. A package
  // manager or elevated tar is only started (it waits on the user for as long as the user
  // takes) and runs on after we quit. The error text, or none once it was started.
  auto installing = run_blocking([form, file]() -> std::optional<std::string> {
    auto outcome = [&]() -> Status<> {
    switch (form) {
      case updates::InstallForm::Deb:
      case updates::InstallForm::Rpm: {
        const bool deb = form == updates::InstallForm::Deb;
        auto started = deb ? updates::start_elevated({"apt", "install", "-y", file})
                           : updates::start_elevated({"rpm", "-Uvh", "--force", file});
        if (!started) return unexpected(fmt::format("pkexec {} failed: {}", deb ? "apt" : "rpm", started.error()));
        return Unit{};
      }
      case updates::InstallForm::Tarball: return updates::replace_from_tarball_and_exec(file);
      case updates::InstallForm::AppImage: return updates::replace_appimage_and_exec(file);
      case updates::InstallForm::Unsupported: break;
    }
    return unexpected("unsupported linux artifact: " + file);
    }();
    if (!outcome) return std::move(outcome.error());
    return std::nullopt;
  });
  auto failed = co_await std::move(installing);
  if (failed) co_return unexpected(std::move(*failed));
  quit_soon(ctx.app);
  co_return Unit{};
}

const CommandRow kRows[] = {
    command<&check_remote_manifest>("check_remote_manifest"),
    command<&update_app_from_url>("update_app_from_url"),
    command<&apply_client_update>("apply_client_update"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::client_update
