// The cloud account file: read afresh by every operation, written back whole, one
// load-change-save at a time within the process.
#include "marnox/protocol/codec_impl.hpp"

#include <boost/asio/ip/address.hpp>

#include <cctype>
#include <mutex>
#include <system_error>

#include "cloud/account_text.hpp"
#include "marnox/app/app_log.hpp"
#include "marnox/app/cloud.hpp"
#include "marnox/app/env_compat.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/files.hpp"
#include "marnox/util/version.hpp"
#include "marnox/util/web_url.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::cloud::PendingOAuth)
MARNOX_CODEC_INSTANTIATE(marnox::app::cloud::AccountFile)

namespace marnox::app::cloud {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTarget = "marnox_app_lib::commands::cloud";

// A sign-in finishing while an API call adopts a new token would otherwise have the later
// writer undo the earlier one's change.
std::mutex& account_mutex() {
  static std::mutex m;
  return m;
}

enum class FileState { Missing, Parsed, Bad };

FileState read_account(const fs::path& path, AccountFile& out) {
  auto text = util::files::read_settings_file(path);
  // A folder or device in its place holds no account and is not ours to move.
  if (!text) return text.error() == util::files::SettingsMiss::Unreadable ? FileState::Bad : FileState::Missing;
  auto account = read_account_text(*text);
  if (!account) return FileState::Bad;
  out = std::move(*account);
  return FileState::Parsed;
}

// rename keeps the file's mode and owner.
void move_aside(const fs::path& path) {
  const auto aside = util::files::move_aside_corrupt(path);
  if (aside.error)
    app_log::warn(kTarget, "cloud account: could not move a malformed account file aside",
                  {{"path", path.string()}, {"error", aside.error.message()}});
  else
    app_log::warn(kTarget, "cloud account: moved a malformed account file aside before replacing it",
                  {{"path", path.string()}, {"moved_to", aside.to.string()}});
}

Status<> write_account(const fs::path& path, const AccountFile& account, FileState found) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return unexpected(util::files::os_error_text(ec.value()));
  if (found == FileState::Bad) move_aside(path);
  return profiles::write_private_file_text(path, render_account(account));
}

}  // namespace

std::optional<AccountFile> read_account_text(std::string_view text) {
  if (!base::utf8::is_valid(text)) return std::nullopt;
  auto account = protocol::from_json<AccountFile>(text);
  if (!account) return std::nullopt;
  return std::move(*account);
}

fs::path config_dir() {
  fs::path parent = profiles::profiles_path().parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

fs::path account_path() { return config_dir() / kAccountFileName; }

AccountFile load_account() {
  AccountFile a;
  if (read_account(account_path(), a) != FileState::Parsed) return AccountFile{};
  return a;
}

std::string render_account(const AccountFile& account) { return protocol::to_json_pretty(account); }

Status<> save_account(const AccountFile& account) {
  std::lock_guard lock(account_mutex());
  const fs::path path = account_path();
  AccountFile ignored;
  const FileState found = read_account(path, ignored);
  return write_account(path, account, found);
}

Status<> update_account(const std::function<bool(AccountFile&)>& change) {
  std::lock_guard lock(account_mutex());
  const fs::path path = account_path();
  AccountFile a;
  const FileState found = read_account(path, a);
  if (found != FileState::Parsed) a = AccountFile{};
  if (!change(a)) return Unit{};
  return write_account(path, a, found);
}

#ifndef MARNOX_DEFAULT_CLOUD_URL
#error "MARNOX_DEFAULT_CLOUD_URL is set by app/CMakeLists.txt"
#endif
const char* const kDefaultCloudUrl = MARNOX_DEFAULT_CLOUD_URL;

std::string cloud_base_url() {
  auto v = env_compat::var("CLOUD_URL");
  if (v) return *v;
  return kDefaultCloudUrl;
}

Status<> check_cloud_url(std::string_view url) {
  auto refuse = [&] {
    return unexpected("refusing cloud URL " + std::string(url) +
                      ": use https (plain http is allowed only for a loopback host)");
  };
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return refuse();
  std::string scheme(url.substr(0, sep));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return refuse();
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return refuse();
  // A port above 65535 makes no URL, so no loopback address either.
  const std::string_view after_host = authority.substr(authority.find(host) + host.size() + (authority.front() == '[' ? 1 : 0));
  if (after_host.starts_with(':') && !util::web_url::port_number(after_host.substr(1))) return refuse();
  if (scheme == "https") return Unit{};
  if (scheme != "http") return refuse();
  // The loopback rule of update downloads: "localhost", 127.0.0.0/8 or ::1, nothing else.
  std::string h(host);
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (h == "localhost") return Unit{};
  boost::system::error_code ec;
  const auto addr = boost::asio::ip::make_address(h, ec);
  if (ec) return refuse();
  if (addr.is_v4() ? addr.to_v4().to_bytes()[0] == 127 : addr.to_v6().is_loopback()) return Unit{};
  return refuse();
}

// Written so that no stored value can overflow the difference.
bool oauth_expired(std::int64_t created_at, std::int64_t now) { return created_at < now - 600; }

std::string user_agent() {
#if defined(__linux__)
  constexpr const char* os = "linux";
#elif defined(__APPLE__)
  constexpr const char* os = "macos";
#elif defined(_WIN32)
  constexpr const char* os = "windows";
#else
  constexpr const char* os = "unknown";
#endif
#if defined(__x86_64__)
  constexpr const char* arch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* arch = "aarch64";
#else
  constexpr const char* arch = "unknown";
#endif
  return "Marnox/" + std::string(util::version::kClientVersion) + " (" + os + "-" + arch + ")";
}

}  // namespace marnox::app::cloud
