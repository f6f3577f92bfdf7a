#include "marnox/app/helpers.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/app/state.hpp"

namespace fs = std::filesystem;

namespace marnox::app {

namespace commands {
Task<std::optional<std::string>> relay_url_for_endpoint(std::shared_ptr<AppState> state, std::string endpoint_id,
                                                        std::optional<std::string> profile_name) {
  auto list = co_await state->profile_list.read();
  for (auto& p : *list) {
    if (profile_name && p.name != *profile_name) continue;
    for (auto& n : p.nodes) {
      if (n.pilk_endpoint_id && *n.pilk_endpoint_id == endpoint_id) co_return n.pilk_relay_url;
    }
  }
  co_return std::nullopt;
}
}  // namespace commands

fs::path plain_path(fs::path p) {
  const std::string& s = p.native();
  static const std::string unc = "\\\\?\\UNC\\";
  static const std::string ext = "\\\\?\\";
  if (s.compare(0, unc.size(), unc) == 0) return fs::path("\\\\" + s.substr(unc.size()));
  if (s.compare(0, ext.size(), ext) == 0) return fs::path(s.substr(ext.size()));
  return p;
}

namespace fs_util {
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
}  // namespace fs_util

std::string sha256_hex(std::string_view data) {
  std::array<std::uint8_t, 32> d{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, data.data(), data.size(), d.data());
  return identity::identity_hex(d);
}

}  // namespace marnox::app
