#pragma once
// The client's link to the cloud service: the account file beside the connection profiles
// (the bearer token, the installation id, a started sign-in), the base address of the
// service and the rule that keeps the token off plain networks. The commands that use them
// are app/src/commands/cloud.cpp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app::cloud {

inline constexpr const char* kAccountFileName = "cloud-account.json";
// Used when neither MARNOX_CLOUD_URL nor KOLM_CLOUD_URL is set: an https origin without a
// path, fixed at build time (the CMake setting MARNOX_DEFAULT_CLOUD_URL).
extern const char* const kDefaultCloudUrl;

// One started sign-in: the PKCE verifier and the state the callback must bring back.
struct PendingOAuth {
  std::string client;
  std::string code_verifier;
  std::string state;
  std::int64_t created_at = 0;  // Unix seconds
  bool operator==(const PendingOAuth&) const = default;
};
MARNOX_RECORD(PendingOAuth, "PendingOAuth",
              field<&PendingOAuth::client>(),
              field<&PendingOAuth::code_verifier>(Masked),
              field<&PendingOAuth::state>(Masked),
              field<&PendingOAuth::created_at>());

struct AccountFile {
  std::optional<std::string> token;
  std::optional<std::string> install_id;
  std::optional<PendingOAuth> pending_oauth;
  bool operator==(const AccountFile&) const = default;
};
MARNOX_RECORD(AccountFile, "AccountFile",
              field<&AccountFile::token>(Masked),
              field<&AccountFile::install_id>(),
              field<&AccountFile::pending_oauth>());

// The folder of the profiles file ("." when its path has no parent) and the file in it.
std::filesystem::path config_dir();
std::filesystem::path account_path();

// The file's record; an empty one when the file is missing, unreadable, not UTF-8 or
// malformed. Never fails and never touches the file.
AccountFile load_account();
// The pretty text the file holds for `account`.
std::string render_account(const AccountFile& account);
// Writes the whole record (folders created, private file, atomic rename). A malformed file
// found in its place is moved aside first ("{name}.corrupt-{UTC time}"), with a warning, so
// a token or installation id in it is not lost unseen. Error: the underlying text.
Status<> save_account(const AccountFile& account);
// One load-change-save under the process-wide lock of the account file. `change` returns
// false to leave the file unwritten. Error: the save's text. Blocking; never call it while
// holding another lock.
Status<> update_account(const std::function<bool(AccountFile&)>& change);

// MARNOX_CLOUD_URL, else KOLM_CLOUD_URL, unchanged (an empty value stays empty), else the
// built-in address. Read afresh for every request.
std::string cloud_base_url();
// The base address must be https, or plain http to a loopback host; otherwise "refusing
// cloud URL {url}: use https (plain http is allowed only for a loopback host)".
Status<> check_cloud_url(std::string_view url);

// A sign-in lives 600 seconds: older than that (in whole seconds) it has expired; a start
// time in the future does not expire it.
bool oauth_expired(std::int64_t created_at, std::int64_t now);

// "Marnox/{version} ({os}-{arch})" of this build.
std::string user_agent();

}  // namespace marnox::app::cloud

MARNOX_CODEC_EXTERN(marnox::app::cloud::PendingOAuth)
MARNOX_CODEC_EXTERN(marnox::app::cloud::AccountFile)
