// The commands of terminal and agent sessions: creating and killing sessions, handing
// files to them, typing into them, their output and history, managing them, the node's
// OS users and daemon log, and the side channel that asks a node one question on a
// connection of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gnutls/crypto.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/helpers.hpp"
#include "marnox/app/link.hpp"
#include "forward_row.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/ws_client.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/tunnel/endpoint.hpp"

namespace marnox::app::sessions {

namespace {
std::mutex g_timings_mu;
SessionTimings g_timings;
}  // namespace

void set_session_timings(SessionTimings timings) {
  std::lock_guard lk(g_timings_mu);
  g_timings = timings;
}

SessionTimings session_timings() {
  std::lock_guard lk(g_timings_mu);
  return g_timings;
}

// What a side-channel command gives back.
struct DirListResult {
  std::string path;
  std::optional<std::string> parent;
  std::vector<std::string> entries;
};
MARNOX_RECORD(DirListResult, "DirListResult",
              field("path", &DirListResult::path),
              field("parent", &DirListResult::parent),
              field("entries", &DirListResult::entries));

struct ClaudeProcess {
  std::uint32_t pid = 0;
  std::optional<std::string> working_dir;
  std::optional<std::string> cmdline;
};
MARNOX_RECORD(ClaudeProcess, "ClaudeProcess",
              field("pid", &ClaudeProcess::pid),
              field("working_dir", &ClaudeProcess::working_dir),
              field("cmdline", &ClaudeProcess::cmdline));

}  // namespace marnox::app::sessions

MARNOX_CODEC_INSTANTIATE(marnox::app::sessions::DirListResult)
MARNOX_CODEC_INSTANTIATE(marnox::app::sessions::ClaudeProcess)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::sessions::ClaudeProcess>)

namespace marnox::app::sessions {
namespace {

namespace log = app_log;
namespace client = protocol::client;
namespace server = protocol::server;
using protocol::ClientMessage;
using protocol::ServerMessage;
using protocol::Uuid;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "marnox_app_lib::commands::session";
constexpr const char* kChannelClosed = "internal error: channel closed";

Expected<Uuid> session_id_of(const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected("invalid session id: " + id.error());
  return *id;
}

// A command is never cancelled, so the pause only ends when its time is up.
Task<void> pause(Clock::duration d) {
  SteadyTimer timer(co_await asio::this_coro::executor, d);
  (void)co_await timer.async_wait();
}

std::string unicode_lower(const std::string& text) {
  gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lower ? lower : "");
  g_free(lower);
  return out;
}

std::string ascii_lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string random_request_id() {
  std::uint8_t b[16];
  if (gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b) != 0) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<std::uint8_t>(rd());
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return Uuid::from_bytes(b).to_string();
}

// ---------------------------------------------------------------------------------------
// Creation

struct NewSessionArgs {
  std::string working_dir;
  std::string mode;
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> arguments;
  std::optional<std::string> command;
  std::optional<std::string> project_id;
  std::optional<std::string> run_as_user;
  std::optional<std::string> node_id;
  std::optional<std::uint16_t> cols;
  std::optional<std::uint16_t> rows;
  std::optional<std::string> provider;
  std::optional<std::string> resume_id;
  bool hidden = false;
  std::vector<std::string> tags;
  std::optional<protocol::ClientIdentity> owner;
};
MARNOX_RECORD(NewSessionArgs, "NewSessionArgs",
              field("workingDir", &NewSessionArgs::working_dir),
              field("mode", &NewSessionArgs::mode),
              field("name", &NewSessionArgs::name),
              field("arguments", &NewSessionArgs::arguments),
              field("command", &NewSessionArgs::command),
              field("projectId", &NewSessionArgs::project_id),
              field("runAsUser", &NewSessionArgs::run_as_user),
              field("nodeId", &NewSessionArgs::node_id),
              field("cols", &NewSessionArgs::cols),
              field("rows", &NewSessionArgs::rows),
              field("provider", &NewSessionArgs::provider),
              field("resumeId", &NewSessionArgs::resume_id),
              field("hidden", &NewSessionArgs::hidden, DefaultWhenMissing),
              field("tags", &NewSessionArgs::tags, DefaultWhenMissing),
              field("owner", &NewSessionArgs::owner));

Expected<protocol::SessionMode> session_mode_of(const std::string& text) {
  const std::string lower = unicode_lower(text);
  if (lower == "pty" || lower == "claude_code") return protocol::SessionMode::Pty;
  if (lower == "sdk") return protocol::SessionMode::Sdk;
  return unexpected("unknown session mode: " + lower);
}

Expected<protocol::AgentProvider> provider_of(const std::optional<std::string>& text) {
  if (!text) return protocol::AgentProvider::Claude;
  const std::string lower = ascii_lower(*text);
  if (lower == "claude") return protocol::AgentProvider::Claude;
  if (lower == "codex") return protocol::AgentProvider::Codex;
  if (lower == "opencode") return protocol::AgentProvider::OpenCode;
  if (lower == "openrouter") return protocol::AgentProvider::OpenRouter;
  return unexpected("unknown agent provider: " + lower);
}

// Absent stays absent; anything given must be a UUID (the parser's text is the error).
Expected<std::optional<Uuid>> optional_uuid(const std::optional<std::string>& text) {
  if (!text) return std::optional<Uuid>{};
  auto id = Uuid::parse(*text);
  if (!id) return unexpected(id.error());
  return std::optional<Uuid>(*id);
}

// The node answers with no request id, so the one slot takes whichever call is parked;
// a call that gives up takes back only its own sender.
Task<Expected<std::string>> new_session(CallContext& ctx, const NewSessionArgs& a) {
  log::info(kTarget, "new_session: creating session", {{"working_dir", a.working_dir}, {"mode", a.mode}});
  auto mode = session_mode_of(a.mode);
  if (!mode) co_return unexpected(mode.error());
  auto provider = provider_of(a.provider);
  if (!provider) co_return unexpected(provider.error());
  auto project_id = optional_uuid(a.project_id);
  if (!project_id) co_return unexpected(project_id.error());
  auto node_id = optional_uuid(a.node_id);
  if (!node_id) co_return unexpected(node_id.error());

  client::NewSession m;
  m.working_dir = a.working_dir;
  m.mode = *mode;
  m.name = a.name;
  m.arguments = a.arguments;
  m.command = a.command;
  m.project_id = *project_id;
  m.run_as_user = a.run_as_user;
  m.node_id = *node_id;
  m.cols = a.cols;
  m.rows = a.rows;
  m.provider = *provider;
  m.resume_id = a.resume_id;
  m.hidden = a.hidden;
  m.tags = a.tags;
  m.owner = a.owner;

  AppState& state = *ctx.state;
  auto exchange = ws::exchange(state, state.room<Replies>().create, std::move(m), session_timings().create_wait);
  auto reply = co_await std::move(exchange);
  if (!reply) co_return unexpected(std::move(reply.error()).say(kChannelClosed, "timed out waiting for session creation"));
  co_return std::move(*reply);
}

// ---------------------------------------------------------------------------------------
// Kill

struct SessionIdArgs {
  std::string session_id;
};
MARNOX_RECORD(SessionIdArgs, "SessionIdArgs", field("sessionId", &SessionIdArgs::session_id));

constexpr int kKillRetries = 8;

Task<Expected<Unit>> kill_session(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "kill_session", {{"session_id", a.session_id}});
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  AppState& state = *ctx.state;
  const auto timings = session_timings();
  auto& kills = state.room<Replies>().kills;
  int retries = 0;
  for (;;) {
    auto exchange = ws::exchange(state, kills, *id, client::KillSession{*id}, timings.kill_wait);
    auto reply = co_await std::move(exchange);
    std::string error;
    if (reply) {
      if (*reply) co_return Unit{};
      error = reply->error();
    } else if (reply.error().kind == SlotFailure::Kind::Closed) {
      error = kChannelClosed;
    } else {
      co_return unexpected(std::move(reply.error()).say(kChannelClosed, "timed out waiting for session kill"));
    }
    if (error.find("owner is not known yet") == std::string::npos || retries >= kKillRetries)
      co_return unexpected(std::move(error));
    ++retries;
    log::info(kTarget, "kill_session: owner not known yet, retrying after backoff",
              {{"session_id", a.session_id}, {"attempt", std::to_string(retries)}});
    co_await pause(timings.kill_retry_pause);
  }
}

// ---------------------------------------------------------------------------------------
// File attachments

std::string size_error() {
  return "attachment exceeds " + std::to_string(kAttachmentCapBytes / (1024 * 1024)) + " MB limit";
}

// Every attempt waits under a request id of its own, so an answer never reaches another.
Task<Expected<std::string>> send_session_file(AppState& state, Uuid session, std::string filename,
                                              std::vector<std::uint8_t> bytes) {
  if (bytes.size() > kAttachmentCapBytes) co_return unexpected(size_error());
  const std::string request_id = random_request_id();
  auto exchange = ws::exchange(state, state.room<Replies>().file_saves, request_id,
                               client::SaveSessionFile{session, request_id, std::move(filename),
                                                       protocol::Base64Bytes{std::move(bytes)}},
                               session_timings().attachment_wait);
  auto reply = co_await std::move(exchange);
  if (!reply)
    co_return unexpected(std::move(reply.error()).say("internal error: reply channel closed",
                                                      "timed out waiting for attachment to save"));
  co_return std::move(*reply);
}

struct SaveSessionFileArgs {
  std::string session_id;
  std::string filename;
  std::string data_base64;
};
MARNOX_RECORD(SaveSessionFileArgs, "SaveSessionFileArgs",
              field("sessionId", &SaveSessionFileArgs::session_id),
              field("filename", &SaveSessionFileArgs::filename),
              field("dataBase64", &SaveSessionFileArgs::data_base64));

Task<Expected<std::string>> save_session_file(CallContext& ctx, const SaveSessionFileArgs& a) {
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  auto bytes = protocol::base64_field::decode(a.data_base64);
  if (!bytes) co_return unexpected("invalid base64 payload: " + bytes.error());
  auto task = send_session_file(*ctx.state, *id, a.filename, std::move(*bytes));
  co_return co_await std::move(task);
}

struct SaveHostFileArgs {
  std::string session_id;
  std::string host_path;
};
MARNOX_RECORD(SaveHostFileArgs, "SaveHostFileArgs",
              field("sessionId", &SaveHostFileArgs::session_id),
              field("hostPath", &SaveHostFileArgs::host_path));

std::string cannot_read(const std::string& path, int err) {
  return "cannot read " + path + ": " + std::error_code(err, std::generic_category()).message();
}

// Reads at most `limit` bytes: a file that grew past its size, or anything that streams,
// cannot make the read hold more than the cap allows.
Expected<std::vector<std::uint8_t>> read_bounded(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return unexpected(cannot_read(path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(cannot_read(path, err));
  }
  // Replaced by something else since it was looked at.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return unexpected("not a file: " + path);
  }
  std::vector<std::uint8_t> out;
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() >= limit) break;
      out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return unexpected(cannot_read(path, err));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  return out;
}

Task<Expected<std::string>> save_session_host_file(CallContext& ctx, const SaveHostFileArgs& a) {
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto status = fs::status(a.host_path, ec);
  if (ec) co_return unexpected(cannot_read(a.host_path, ec.value()));
  if (!fs::is_regular_file(status)) co_return unexpected("not a file: " + a.host_path);
  const auto size = fs::file_size(a.host_path, ec);
  if (ec) co_return unexpected(cannot_read(a.host_path, ec.value()));
  if (size > kAttachmentCapBytes) co_return unexpected(size_error());
  const fs::path name = fs::path(a.host_path).filename();
  if (name.empty() || name == "." || name == "..") co_return unexpected("file has no valid name: " + a.host_path);
  auto bytes = read_bounded(a.host_path, kAttachmentCapBytes + 1);
  if (!bytes) co_return unexpected(bytes.error());
  auto task = send_session_file(*ctx.state, *id, name.string(), std::move(*bytes));
  co_return co_await std::move(task);
}

// ---------------------------------------------------------------------------------------
// Terminal input and resize

struct PtyInputArgs {
  std::string session_id;
  std::vector<std::uint8_t> data;
};
MARNOX_RECORD(PtyInputArgs, "PtyInputArgs",
              field("sessionId", &PtyInputArgs::session_id),
              field("data", &PtyInputArgs::data));

Task<Expected<Unit>> send_pty_input(CallContext& ctx, const PtyInputArgs& a) {
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send_priority(*ctx.state, ClientMessage(client::SendPtyInput{*id, a.data, std::nullopt}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct InputArgs {
  std::string session_id;
  std::string input;
};
MARNOX_RECORD(InputArgs, "InputArgs", field("sessionId", &InputArgs::session_id), field("input", &InputArgs::input));

Task<Expected<Unit>> send_input(CallContext& ctx, const InputArgs& a) {
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, ClientMessage(client::SendInput{*id, a.input, std::nullopt}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct ResizeArgs {
  std::string session_id;
  std::string request_id;
  std::uint16_t rows = 0;
  std::uint16_t cols = 0;
};
MARNOX_RECORD(ResizeArgs, "ResizeArgs",
              field("sessionId", &ResizeArgs::session_id),
              field("requestId", &ResizeArgs::request_id),
              field("rows", &ResizeArgs::rows),
              field("cols", &ResizeArgs::cols));

Task<Expected<Unit>> resize_pty(CallContext& ctx, const ResizeArgs& a) {
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  auto request = Uuid::parse(a.request_id);
  if (!request) co_return unexpected("invalid resize request id: " + request.error());
  auto task = ws::send_priority(*ctx.state, ClientMessage(client::ResizePty{*id, *request, a.rows, a.cols, std::nullopt}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

// ---------------------------------------------------------------------------------------
// Output and history

// Checks the session id and queues the message `build` makes from it.
template <class Build>
Task<Expected<Unit>> send_for_session(AppState& state, const std::string& session_text, Build build) {
  auto id = session_id_of(session_text);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(state, ClientMessage(build(*id)));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct SubscribeArgs {
  std::string session_id;
  std::optional<std::uint64_t> from_seq;
};
MARNOX_RECORD(SubscribeArgs, "SubscribeArgs",
              field("sessionId", &SubscribeArgs::session_id),
              field("fromSeq", &SubscribeArgs::from_seq));

Task<Expected<Unit>> subscribe_output(CallContext& ctx, const SubscribeArgs& a) {
  log::info(kTarget, "subscribe_output",
            {{"session_id", a.session_id}, {"from_seq", a.from_seq ? std::to_string(*a.from_seq) : "None"}});
  auto task = send_for_session(*ctx.state, a.session_id, [&](Uuid id) { return client::SubscribeOutput{id, a.from_seq}; });
  co_return co_await std::move(task);
}

Task<Expected<Unit>> unsubscribe_output(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "unsubscribe_output", {{"session_id", a.session_id}});
  auto task = send_for_session(*ctx.state, a.session_id, [](Uuid id) { return client::UnsubscribeOutput{id}; });
  co_return co_await std::move(task);
}

struct HistoryArgs {
  std::string session_id;
  Uuid request_id;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint16_t> client_cols;
  std::optional<std::uint32_t> tail_rows;
};
MARNOX_RECORD(HistoryArgs, "HistoryArgs",
              field("sessionId", &HistoryArgs::session_id),
              field("requestId", &HistoryArgs::request_id),
              field("limit", &HistoryArgs::limit),
              field("clientCols", &HistoryArgs::client_cols),
              field("tailRows", &HistoryArgs::tail_rows));

Task<Expected<Unit>> get_session_history(CallContext& ctx, const HistoryArgs& a) {
  auto task = send_for_session(*ctx.state, a.session_id, [&](Uuid id) {
    std::optional<std::uint64_t> limit;
    if (a.limit) limit = *a.limit;
    return client::GetSessionHistory{id, a.request_id, limit, a.client_cols, a.tail_rows};
  });
  co_return co_await std::move(task);
}

struct HistoryPageArgs {
  std::string session_id;
  std::optional<std::uint16_t> client_cols;
  std::uint64_t generation = 0;
  std::uint64_t before_row = 0;
  std::uint32_t max_rows = 0;
};
MARNOX_RECORD(HistoryPageArgs, "HistoryPageArgs",
              field("sessionId", &HistoryPageArgs::session_id),
              field("clientCols", &HistoryPageArgs::client_cols),
              field("generation", &HistoryPageArgs::generation),
              field("beforeRow", &HistoryPageArgs::before_row),
              field("maxRows", &HistoryPageArgs::max_rows));

Task<Expected<Unit>> get_session_history_page(CallContext& ctx, const HistoryPageArgs& a) {
  auto task = send_for_session(*ctx.state, a.session_id, [&](Uuid id) {
    return client::GetSessionHistoryPage{id, a.client_cols, a.generation, a.before_row, a.max_rows};
  });
  co_return co_await std::move(task);
}

// ---------------------------------------------------------------------------------------
// Session management

Task<Expected<Unit>> attach_session(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "attach_session", {{"session_id", a.session_id}});
  auto task = send_for_session(*ctx.state, a.session_id, [](Uuid id) { return client::Attach{id}; });
  co_return co_await std::move(task);
}

// Its malformed id is reported with the parser's own text, without the prefix the other
// commands put before it.
Task<Expected<Unit>> detach_session(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "detach_session", {{"session_id", a.session_id}});
  auto id = Uuid::parse(a.session_id);
  if (!id) co_return unexpected(id.error());
  auto task = ws::send(*ctx.state, ClientMessage(client::Detach{*id}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

Task<Expected<Unit>> open_session(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "open_session", {{"session_id", a.session_id}});
  auto task = send_for_session(*ctx.state, a.session_id, [](Uuid id) { return client::OpenSession{id}; });
  co_return co_await std::move(task);
}

Task<Expected<Unit>> close_session(CallContext& ctx, const SessionIdArgs& a) {
  log::info(kTarget, "close_session", {{"session_id", a.session_id}});
  auto task = send_for_session(*ctx.state, a.session_id, [](Uuid id) { return client::CloseSession{id}; });
  co_return co_await std::move(task);
}

struct RenameArgs {
  std::string session_id;
  std::string name;
};
MARNOX_RECORD(RenameArgs, "RenameArgs", field("sessionId", &RenameArgs::session_id), field("name", &RenameArgs::name));

Task<Expected<Unit>> rename_session(CallContext& ctx, const RenameArgs& a) {
  log::info(kTarget, "rename_session", {{"session_id", a.session_id}, {"name", a.name}});
  auto task = send_for_session(*ctx.state, a.session_id, [&](Uuid id) { return client::RenameSession{id, a.name}; });
  co_return co_await std::move(task);
}

struct TagArgs {
  std::string session_id;
  std::vector<std::string> tags;
};
MARNOX_RECORD(TagArgs, "TagArgs", field("sessionId", &TagArgs::session_id), field("tags", &TagArgs::tags));

std::string tags_text(const std::vector<std::string>& tags) {
  boost::json::array arr;
  for (const auto& t : tags) arr.emplace_back(t);
  return boost::json::serialize(arr);
}

Task<Expected<Unit>> tag_session(CallContext& ctx, const TagArgs& a) {
  log::info(kTarget, "tag_session", {{"session_id", a.session_id}, {"tags", tags_text(a.tags)}});
  auto task = send_for_session(*ctx.state, a.session_id, [&](Uuid id) { return client::TagSession{id, a.tags}; });
  co_return co_await std::move(task);
}

struct ClaimArgs {
  std::string session_id;
  bool force = false;
  std::vector<std::string> reclaim_connection_ids;
  std::optional<protocol::ClientIdentity> holder;
};
MARNOX_RECORD(ClaimArgs, "ClaimArgs",
              field("sessionId", &ClaimArgs::session_id),
              field("force", &ClaimArgs::force),
              field("reclaimConnectionIds", &ClaimArgs::reclaim_connection_ids),
              field("holder", &ClaimArgs::holder));

// The claim names this client by the link's profile and the node's connection id for it.
Task<Expected<Unit>> claim_session(CallContext& ctx, const ClaimArgs& a) {
  log::info(kTarget, "claim_session", {{"session_id", a.session_id}, {"force", a.force ? "true" : "false"}});
  auto id = session_id_of(a.session_id);
  if (!id) co_return unexpected(id.error());
  AppState& state = *ctx.state;
  client::ClaimSession m;
  m.session_id = *id;
  {
    auto conn = co_await state.active_connection.read();
    if (conn->has_value()) m.client_name = (*conn)->profile_name;
  }
  {
    auto connection_id = co_await state.active_connection_id.read();
    m.connection_id = *connection_id;
  }
  m.reclaim_connection_ids = a.reclaim_connection_ids;
  m.force = a.force;
  m.holder = a.holder;
  auto task = ws::send(state, ClientMessage(std::move(m)));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct AdoptArgs {
  std::uint32_t pid = 0;
  std::optional<std::string> name;
  std::optional<std::string> working_dir;
};
MARNOX_RECORD(AdoptArgs, "AdoptArgs",
              field("pid", &AdoptArgs::pid),
              field("name", &AdoptArgs::name),
              field("workingDir", &AdoptArgs::working_dir));

Task<Expected<Unit>> adopt_session(CallContext& ctx, const AdoptArgs& a) {
  log::info(kTarget, "adopt_session", {{"pid", std::to_string(a.pid)}, {"name", a.name.value_or("None")}});
  auto task = ws::send(*ctx.state, ClientMessage(client::AdoptSession{a.pid, a.name, a.working_dir}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

// ---------------------------------------------------------------------------------------
// OS users and daemon log

struct OsUsersArgs {
  std::optional<std::string> node_id;
};
MARNOX_RECORD(OsUsersArgs, "OsUsersArgs", field("nodeId", &OsUsersArgs::node_id));

Task<Expected<Unit>> list_os_users(CallContext& ctx, const OsUsersArgs& a) {
  auto task = ws::send(*ctx.state, ClientMessage(client::ListOsUsers{a.node_id}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct DaemonLogArgs {
  std::optional<std::uint32_t> lines;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(DaemonLogArgs, "DaemonLogArgs",
              field("lines", &DaemonLogArgs::lines),
              field("nodeId", &DaemonLogArgs::node_id));

Task<Expected<Unit>> get_daemon_log(CallContext& ctx, const DaemonLogArgs& a) {
  auto task = ws::send(*ctx.state, ClientMessage(client::GetDaemonLog{a.lines, a.node_id}));
  auto sent = co_await std::move(task);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

// ---------------------------------------------------------------------------------------
// The side channel: one request on a connection of its own, which the active link never
// sees. Only the type of an answer is ever named in an error or a log line: answers may
// carry file contents or login codes.

struct SideTarget {
  std::string address;
  std::string token;
  std::optional<std::string> pin;
  std::optional<std::string> relay_url;
};

// The endpoint id of a tunnel label ("pilk:" or "tunnel:" and at least one character).
std::optional<std::string> tunnel_endpoint(std::string_view address) {
  for (std::string_view prefix : {std::string_view("pilk:"), std::string_view("tunnel:")})
    if (address.size() > prefix.size() && address.starts_with(prefix)) return std::string(address.substr(prefix.size()));
  return std::nullopt;
}

Task<Expected<SideTarget>> side_channel_target(std::shared_ptr<AppState> state,
                                               const std::optional<std::string>& node_address) {
  SideTarget t;
  std::optional<std::string> profile_name;
  {
    auto conn = co_await state->active_connection.read();
    if (!conn->has_value()) co_return unexpected(std::string(kNotConnected));
    const ActiveConnection& c = **conn;
    t.address = node_address ? *node_address : c.address;
    // Another node of the cluster knows the cluster's token, not necessarily this node's.
    t.token = node_address ? c.cluster_token.value_or(c.token) : c.token;
    if (t.address == c.address && c.identity) t.pin = c.identity;
    profile_name = c.profile_name;
  }
  if (!t.pin) {
    auto profiles = co_await state->profile_list.read();
    const ConnectionProfile* profile = nullptr;
    if (profile_name)
      for (const auto& p : *profiles)
        if (p.name == *profile_name) {
          profile = &p;
          break;
        }
    t.pin = pin_for_address(profile, t.address);
  }
  if (auto endpoint = tunnel_endpoint(t.address)) {
    auto relay = commands::relay_url_for_endpoint(state, *endpoint, profile_name);
    t.relay_url = co_await std::move(relay);
  }
  co_return t;
}

Task<Expected<ws::AuthedLink>> connect_side_channel(const SideTarget& t) {
  if (auto endpoint = tunnel_endpoint(t.address)) {
    if (auto id = tunnel::endpoint::parse_endpoint_id(*endpoint); !id)
      co_return unexpected("invalid tunnel endpoint id: " + id.error());
    auto attempt = ws::tunnel_attempt();
    auto task = attempt(*endpoint, t.relay_url, t.pin, t.token, std::nullopt);
    auto link = co_await std::move(task);
    if (!link) co_return unexpected(std::move(link.error().message));
    co_return std::move(*link);
  }
  if (!ws::parse_host_port(t.address)) co_return unexpected("invalid address: " + t.address);
  auto attempt = ws::direct_attempt();
  auto task = attempt(t.address, t.pin, t.token, std::nullopt);
  auto link = co_await std::move(task);
  if (!link) co_return unexpected(std::move(link.error().message));
  co_return std::move(*link);
}

// What the node sends of its own accord on any link; the answer comes after them.
bool is_unasked_push(std::string_view tag) {
  return tag == "session_list" || tag == "cluster_status" || tag == "cluster_config" || tag == "cluster_action_ack" ||
         tag == "feature_flags";
}

struct SideAnswer {
  std::string type;
  ServerMessage message;
};
// None: the connection ended without an answer.
using SideResult = Expected<std::optional<SideAnswer>>;

Task<SideResult> recv_response(ws::MessageStream& in) {
  for (;;) {
    auto next = in.next();
    auto r = co_await std::move(next);
    if (!r) co_return std::optional<SideAnswer>{};
    if (!*r) co_return unexpected("websocket error: " + r->error());
    ws::InboundMessage& m = **r;
    if (m.kind == ws::InboundMessage::Kind::Close) co_return std::optional<SideAnswer>{};
    if (m.kind != ws::InboundMessage::Kind::Text) continue;
    auto msg = protocol::decode_server_message(m.data);
    if (!msg) co_return unexpected(std::string("invalid server message"));
    // A tag this client does not know is the catch-all's, "unknown": the node's own text
    // is never shown.
    std::string type(protocol::kServerMessageTags[msg->alternative_index()]);
    if (is_unasked_push(type)) {
      log::debug(kTarget, "recv_response: skipping unsolicited push", {{"type", type}});
      continue;
    }
    co_return std::optional<SideAnswer>(SideAnswer{std::move(type), std::move(*msg)});
  }
}

// The wait is bounded: a node that keeps the connection open without answering does not
// hold the command.
Task<SideResult> side_channel_request(std::shared_ptr<AppState> state, std::optional<std::string> node_address,
                                      ClientMessage request, std::string what) {
  auto target_task = side_channel_target(state, node_address);
  auto target = co_await std::move(target_task);
  if (!target) co_return unexpected(std::move(target.error()));
  auto connect_task = connect_side_channel(*target);
  auto link = co_await std::move(connect_task);
  if (!link) co_return unexpected(std::move(link.error()));
  auto text = protocol::encode_client_message(request);
  if (!text) co_return unexpected(std::move(text.error()));
  std::shared_ptr<ws::MessageStream> in(std::move(link->in));
  std::shared_ptr<ws::WsWriteHalf> out(std::move(link->out));
  auto send_task = out->send(ws::WsMessage::text(std::move(*text)));
  auto sent = co_await std::move(send_task);
  // When the link's end overtook the write, the node may have taken the request and begun
  // its answer: the read half holds what happened, and the wait below reports it.
  if (!sent && sent.error() != ws::kLinkEnded) co_return unexpected(std::move(sent.error()));

  // Read by a task of its own, so that the wait can end without cancelling a read in
  // flight; the task holds both halves and drops them when it ends.
  const auto wait = session_timings().side_channel_wait;
  auto [tx, rx] = make_oneshot<SideResult>(co_await asio::this_coro::executor);
  auto reply_to = std::make_shared<OneShotSender<SideResult>>(std::move(tx));
  TaskHandle reader = spawn_task(link->executor, [in, out, reply_to]() -> Task<void> {
    auto task = recv_response(*in);
    auto r = co_await std::move(task);
    reply_to->send(std::move(r));
  });
  auto got = co_await rx.recv(wait);
  if (!got) {
    reader.abort();
    if (got.error() == RecvError::TimedOut) co_return unexpected("timed out waiting for " + what);
    co_return unexpected("side channel reader ended without an answer");
  }
  co_return std::move(*got);
}

struct ListDirectoryArgs {
  std::string path;
  std::optional<std::string> node_address;
};
MARNOX_RECORD(ListDirectoryArgs, "ListDirectoryArgs",
              field("path", &ListDirectoryArgs::path),
              field("nodeAddress", &ListDirectoryArgs::node_address));

Task<Expected<DirListResult>> list_directory(CallContext& ctx, const ListDirectoryArgs& a) {
  auto task = side_channel_request(ctx.state, a.node_address, ClientMessage(client::ListDirectory{a.path}),
                                   "the listing");
  auto r = co_await std::move(task);
  if (!r) co_return unexpected(std::move(r.error()));
  if (!*r) co_return unexpected(std::string("connection closed before listing arrived"));
  auto& answer = **r;
  if (auto* e = protocol::get_if<server::Error>(answer.message)) co_return unexpected(e->message);
  auto* listing = protocol::get_if<server::DirectoryListing>(answer.message);
  if (!listing) co_return unexpected("unexpected response: " + answer.type);
  co_return DirListResult{listing->path, listing->parent, listing->entries};
}

Task<Expected<std::vector<ClaudeProcess>>> find_claude_processes(CallContext& ctx) {
  auto task = side_channel_request(ctx.state, std::nullopt, ClientMessage(client::ListProcesses{}), "the response");
  auto r = co_await std::move(task);
  if (!r) co_return unexpected(std::move(r.error()));
  if (!*r) co_return unexpected(std::string("connection closed before response arrived"));
  auto& answer = **r;
  if (auto* e = protocol::get_if<server::Error>(answer.message)) co_return unexpected(e->message);
  auto* list = protocol::get_if<server::ProcessList>(answer.message);
  if (!list) co_return unexpected("unexpected response: " + answer.type);
  std::vector<ClaudeProcess> out;
  out.reserve(list->processes.size());
  for (const auto& p : list->processes) out.push_back(ClaudeProcess{p.pid, p.working_dir, p.cmdline});
  co_return out;
}

const CommandRow kRows[] = {
    command<&new_session>("new_session"),
    command<&kill_session>("kill_session"),
    command<&save_session_file>("save_session_file"),
    command<&save_session_host_file>("save_session_host_file"),
    command<&send_pty_input>("send_pty_input"),
    command<&send_input>("send_input"),
    command<&resize_pty>("resize_pty"),
    command<&subscribe_output>("subscribe_output"),
    command<&unsubscribe_output>("unsubscribe_output"),
    command<&get_session_history>("get_session_history"),
    command<&get_session_history_page>("get_session_history_page"),
    app::forward<client::ListSessions>("list_sessions"),
    command<&attach_session>("attach_session"),
    command<&detach_session>("detach_session"),
    command<&open_session>("open_session"),
    command<&close_session>("close_session"),
    command<&rename_session>("rename_session"),
    command<&tag_session>("tag_session"),
    command<&claim_session>("claim_session"),
    command<&adopt_session>("adopt_session"),
    command<&list_os_users>("list_os_users"),
    command<&get_daemon_log>("get_daemon_log"),
    command<&list_directory>("list_directory"),
    command<&find_claude_processes>("find_claude_processes"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::sessions
