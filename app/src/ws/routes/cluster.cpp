// The routes of cluster messages, with the node error policy: a node `error` carries only
// a text, so the text alone decides which waiting requests it ends and whether the user
// hears of it.
#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/cluster_commands.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/node_errors.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/hex.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "route_rows.hpp"

namespace marnox::app::ws {

namespace log = app_log;
namespace server = protocol::server;

namespace {

constexpr std::size_t kUuidTextLen = 36;

bool is_hex(char c) { return base::hex::digit_value(c, base::hex::Case::Either) >= 0; }

// Exactly the hyphenated 8-4-4-4-12 form, either case.
std::optional<protocol::Uuid> hyphenated_uuid(std::string_view s) {
  if (s.size() != kUuidTextLen) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return std::nullopt;
  }
  auto u = protocol::Uuid::parse(s);
  if (!u) return std::nullopt;
  return *u;
}

// Length of the white-space character at s[i] (any Unicode White_Space), or 0.
std::size_t whitespace_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80) {
    const unsigned d = b(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < s.size()) {
    if (std::size_t w = whitespace_at(s, i)) {
      if (in_word) out.push_back(s.substr(start, i - start));
      in_word = false;
      i += w;
    } else {
      if (!in_word) start = i;
      in_word = true;
      ++i;
    }
  }
  if (in_word) out.push_back(s.substr(start));
  return out;
}

bool is_session_word(std::string_view w) {
  static constexpr std::string_view kWord = "session";
  if (w.size() != kWord.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  return true;
}

bool is_ascii_punct(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x21 && u <= 0x7E && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

}  // namespace

std::vector<protocol::Uuid> uuids_in(std::string_view text) {
  std::vector<protocol::Uuid> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_hex(text[i]) && text[i] != '-') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && (is_hex(text[i]) || text[i] == '-')) ++i;
    if (auto u = hyphenated_uuid(text.substr(start, i - start))) out.push_back(*u);
  }
  return out;
}

std::vector<protocol::Uuid> named_sessions_in(std::string_view text) {
  std::vector<protocol::Uuid> out;
  const auto ws = words(text);
  for (std::size_t i = 0; i + 1 < ws.size(); ++i) {
    if (!is_session_word(ws[i])) continue;
    std::string_view next = ws[i + 1];
    while (!next.empty() && is_ascii_punct(next.back())) next.remove_suffix(1);
    if (auto u = hyphenated_uuid(next)) out.push_back(*u);
  }
  return out;
}

std::vector<protocol::Uuid> kills_failed_by(std::string_view text, const std::vector<protocol::Uuid>& awaited) {
  const auto named = named_sessions_in(text);
  if (named.empty()) return awaited;
  std::vector<protocol::Uuid> out;
  for (const auto& u : awaited)
    if (std::find(named.begin(), named.end(), u) != named.end()) out.push_back(u);
  return out;
}

ServerErrorPolicy server_error_policy(std::string_view text) {
  ServerErrorPolicy p;
  p.no_uuid = uuids_in(text).empty();
  p.report = text != "cluster mode not enabled" && text != "not in cluster mode";
  return p;
}

namespace routes {
namespace {

Task<void> error(const LinkContext& link, const server::Error& m) {
  const std::string text = m.message;
  log::warn(kLogTarget, "event: server error", {{"message", text}});
  const auto policy = server_error_policy(text);
  AppState& s = *link.state;
  auto& sessions = s.room<app::sessions::Replies>();
  auto& files = s.room<app::files::Replies>();
  // One copy of the text per waiter, each built before its await.
  if (policy.no_uuid) {
    Expected<std::string> failed = unexpected(text);
    (void)co_await sessions.create.complete(std::move(failed));
  }
  for (auto* slot : {&files.project_create, &files.project_update, &files.project_delete}) {
    Status<> failed = unexpected(text);
    (void)co_await slot->complete(std::move(failed));
  }
  {
    Expected<std::string> failed = unexpected(text);
    (void)co_await s.room<app::cluster::Replies>().pairing_secret.complete(std::move(failed));
  }
  // Listed and failed under one hold of the lock: a kill parked meanwhile is after this
  // error, and waits for its own answer.
  {
    const Status<> failed = unexpected(text);
    auto choose = [&text](const std::vector<protocol::Uuid>& awaited) { return kills_failed_by(text, awaited); };
    (void)co_await sessions.kills.complete_chosen(choose, failed);
  }
  if (policy.report) {
    boost::json::object o;
    o["message"] = text;
    (void)link.emit("kolm:error", boost::json::serialize(o));
  }
}

Task<void> unsupported_request(const LinkContext&, const server::UnsupportedRequest& m) {
  log::warn(kLogTarget, "event: node does not understand request",
            {{"request_type", m.request_type}, {"message", m.message}});
  co_return;
}

Task<void> client_notice(const LinkContext& link, const server::ClientNotice& m) {
  // The notice in its own form: `detail` and `session_id` only when present.
  boost::json::value v = protocol::to_json_value(m.notice);
  emit_object(link, "kolm:client-notice", v.is_object() ? v.as_object() : boost::json::object{});
  co_return;
}

Task<void> local_addresses(const LinkContext& link, server::LocalAddresses& m) {
  (void)co_await link.state->room<app::cluster::Replies>().local_addresses.complete(std::move(m.addresses));
}

// The code and the link go to the waiting request alone; every window hears the status.
Task<void> pairing_secret_set(const LinkContext& link, server::PairingSecretSet& m) {
  Expected<std::string> reply(protocol::to_json(PairingSecretReply{m.code, m.link, m.status}));
  (void)co_await link.state->room<app::cluster::Replies>().pairing_secret.complete(std::move(reply));
  boost::json::object o;
  o["status"] = protocol::to_json_value(m.status);
  emit_object(link, "kolm:pairing-secret-set", o);
}

}  // namespace
}  // namespace routes
}  // namespace marnox::app::ws

namespace marnox::app::cluster {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      unrouted<server::Redirect>(),
      route<&error>(),
      route<&unsupported_request>().then_rule("kolm:error"),
      route<&client_notice>(),
      silent<server::DirectoryListing>(),
      unrouted<server::DirectoryCreated>(),
      route<&local_addresses>(),
      unrouted<server::LeaderChanged>(),
      route<&pairing_secret_set>(),
      unrouted<server::DiscoveredNodes>(),
      unrouted<server::NodeMetricsHistory>(),
  };
  return rows;
}

}  // namespace marnox::app::cluster
