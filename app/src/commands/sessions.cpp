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
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/link_stream.hpp"
#include "marnox/app/link_writer.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/link.hpp"
#include "forward_row.hpp"
#include "marnox/app/pilk_transport.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/tunnel/endpoint.hpp"
#include "marnox/util/file_names.hpp"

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
              field<&DirListResult::path>(),
              field<&DirListResult::parent>(),
              field<&DirListResult::entries>());

struct ClaudeProcess {
  std::uint32_t pid = 0;
  std::optional<std::string> working_dir;
  std::optional<std::string> cmdline;
};
MARNOX_RECORD(ClaudeProcess, "ClaudeProcess",
              field<&ClaudeProcess::pid>(),
              field<&ClaudeProcess::working_dir>(),
              field<&ClaudeProcess::cmdline>());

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

// "invalid session id: {the UUID reader's text}"; a resize's own id is named as such.
std::string session_fault(std::string_view key, const std::string& uuid_error) {
  if (key == "request_id") return "invalid resize request id: " + uuid_error;
  return "invalid session id: " + uuid_error;
}

// The log lines of the forwarding rows: the command and its arguments as the page gave them.
void note_session(const ArgSource& src) { log::info(kTarget, src.command(), {{"session_id", src.text("sessionId")}}); }
void note_subscribe(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"session_id", src.text("sessionId")}, {"from_seq", src.text("fromSeq", "None")}});
}
void note_rename(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"session_id", src.text("sessionId")}, {"name", src.text("name")}});
}
void note_tag(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"session_id", src.text("sessionId")}, {"tags", src.text("tags")}});
}
void note_claim(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"session_id", src.text("sessionId")}, {"force", src.text("force")}});
}
void note_adopt(const ArgSource& src) {
  log::info(kTarget, src.command(), {{"pid", src.text("pid")}, {"name", src.text("name", "None")}});
}

Expected<Uuid> session_id_of(const std::string& text) {
  auto id = Uuid::parse(text);
  if (!id) return unexpected(session_fault("session_id", id.error()));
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

// The mode and the provider are read by names of their own before the ids are converted;
// a given project or node id must be a UUID (the parser's text is the error).
struct NewSessionOnPage : PageRecord<client::NewSession> {};
MARNOX_RECORD(NewSessionOnPage, "NewSession",
              field<&NewSessionOnPage::working_dir>(),
              field<&NewSessionOnPage::mode>().on_page_as<std::string, &session_mode_of>(PageConvertFirst),
              field<&NewSessionOnPage::name>(),
              field<&NewSessionOnPage::arguments>(),
              field<&NewSessionOnPage::command>(),
              field<&NewSessionOnPage::project_id>().on_page(PageIdText),
              field<&NewSessionOnPage::run_as_user>(),
              field<&NewSessionOnPage::node_id>().on_page(PageIdText),
              field<&NewSessionOnPage::cols>(),
              field<&NewSessionOnPage::rows>(),
              field<&NewSessionOnPage::provider>().on_page_as<std::optional<std::string>, &provider_of>(PageConvertFirst),
              field<&NewSessionOnPage::resume_id>(),
              field<&NewSessionOnPage::hidden>(DefaultWhenMissing),
              field<&NewSessionOnPage::tags>(DefaultWhenMissing),
              field<&NewSessionOnPage::owner>());

void note_new_session(const ArgSource& src) {
  log::info(kTarget, "new_session: creating session", {{"working_dir", src.text("workingDir")}, {"mode", src.text("mode")}});
}

// Not a forwarding row: the call waits for the node's answer. The node answers with no
// request id, so the one slot takes whichever call is parked; a call that gives up takes
// back only its own sender.
Task<Expected<std::string>> new_session(CallContext& ctx, const NewSessionOnPage& a) {
  AppState& state = *ctx.state;
  auto exchange = ws::exchange(state, state.room<Replies>().create, page_message(a), session_timings().create_wait);
  auto reply = co_await std::move(exchange);
  if (!reply) co_return unexpected(std::move(reply.error()).say(kChannelClosed, "timed out waiting for session creation"));
  co_return std::move(*reply);
}

// ---------------------------------------------------------------------------------------
// Kill

struct SessionIdArgs {
  std::string session_id;
};
MARNOX_RECORD(SessionIdArgs, "SessionIdArgs", camel_case_keys, field<&SessionIdArgs::session_id>());

constexpr int kKillRetries = 8;

// Not a forwarding row: it waits for the node's answer and retries while the node does not
// yet know the session's owner, naming the id as the page gave it.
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
Task<Expected<std::string>> send_session_file(AppState& state, client::SaveSessionFile m) {
  if (m.data.bytes.size() > kAttachmentCapBytes) co_return unexpected(size_error());
  m.request_id = random_request_id();
  const std::string request_id = m.request_id;
  auto exchange = ws::exchange(state, state.room<Replies>().file_saves, request_id, std::move(m),
                               session_timings().attachment_wait);
  auto reply = co_await std::move(exchange);
  if (!reply)
    co_return unexpected(std::move(reply.error()).say("internal error: reply channel closed",
                                                      "timed out waiting for attachment to save"));
  co_return std::move(*reply);
}

// The request id is this client's own, drawn for each attempt.
struct SessionFile : PageRecord<client::SaveSessionFile> {};
MARNOX_RECORD(SessionFile, "SaveSessionFile",
              field<&SessionFile::session_id>().on_page(PageIdText),
              field<&SessionFile::request_id>().on_page(PageNotRead),
              field<&SessionFile::filename>(),
              field<&SessionFile::data>("data_base64").on_page_as<std::string, &base64_payload>());

Task<Expected<std::string>> save_session_file(CallContext& ctx, const SessionFile& a) {
  auto task = send_session_file(*ctx.state, page_message(a));
  co_return co_await std::move(task);
}

struct SaveHostFileArgs {
  Uuid session_id;
  std::string host_path;
};
MARNOX_RECORD(SaveHostFileArgs, "SaveHostFileArgs", camel_case_keys,
              field<&SaveHostFileArgs::session_id>().on_page(PageIdText),
              field<&SaveHostFileArgs::host_path>());

std::string cannot_read(const std::string& path, const std::string& why) { return "cannot read " + path + ": " + why; }
std::string cannot_read(const std::string& path, int err) {
  return cannot_read(path, std::error_code(err, std::generic_category()).message());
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
  namespace fs = std::filesystem;
  // The name the node is given is the last part of this path: it must be the file read.
  if (auto whole = util::file_names::whole(a.host_path); !whole)
    co_return unexpected(cannot_read(a.host_path, whole.error()));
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
  client::SaveSessionFile m{.session_id = a.session_id, .filename = name.string(), .data = {std::move(*bytes)}};
  auto task = send_session_file(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

// ---------------------------------------------------------------------------------------
// Session management

// Not a forwarding row: the claim names this client by the link's profile and the node's
// connection id for it.
Task<Expected<Unit>> claim_session(CallContext& ctx, const client::ClaimSession& a) {
  AppState& state = *ctx.state;
  client::ClaimSession m = a;
  if (auto conn = state.active_connection()) m.client_name = conn->profile_name;
  m.connection_id = state.active_connection_id();
  auto task = ws::send(state, ClientMessage(std::move(m)));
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
    auto conn = state->active_connection();
    if (!conn) co_return unexpected(std::string(kNotConnected));
    const ActiveConnection& c = *conn;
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

// The side channel's reader task, on the link's executor: it holds both halves until it ends.
Task<void> read_side_answer(std::shared_ptr<ws::MessageStream> in, [[maybe_unused]] std::shared_ptr<ws::WsWriteHalf> out,
                            std::shared_ptr<OneShotSender<SideResult>> reply_to) {
  auto task = recv_response(*in);
  auto r = co_await std::move(task);
  reply_to->send(std::move(r));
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
  auto send_task = out->send(ws::OutgoingMessage::text(std::move(*text)));
  auto sent = co_await std::move(send_task);
  // When the link's end overtook the write, the node may have taken the request and begun
  // its answer: the read half holds what happened, and the wait below reports it.
  if (!sent && sent.error() != ws::kLinkEnded) co_return unexpected(std::move(sent.error()));

  // Read by a task of its own, so that the wait can end without cancelling a read in
  // flight; the task holds both halves and drops them when it ends.
  const auto wait = session_timings().side_channel_wait;
  auto [tx, rx] = make_oneshot<SideResult>(co_await asio::this_coro::executor);
  auto reply_to = std::make_shared<OneShotSender<SideResult>>(std::move(tx));
  TaskHandle reader = spawn_task(link->executor, read_side_answer(in, out, reply_to));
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
MARNOX_RECORD(ListDirectoryArgs, "ListDirectoryArgs", camel_case_keys,
              field<&ListDirectoryArgs::path>(),
              field<&ListDirectoryArgs::node_address>());

// Not a forwarding row: it asks on a connection of its own and waits for the listing.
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
    command<&new_session, &bare_id_fault, &note_new_session>("new_session"),
    command<&kill_session>("kill_session"),
    // Not forwarding rows: the bytes are decoded or read from a local file, capped, and
    // wait for the node to save them.
    command<&save_session_file, &session_fault>("save_session_file"),
    command<&save_session_host_file, &session_fault>("save_session_host_file"),
    forward<client::SendPtyInput, &session_fault, Lane::Priority>("send_pty_input"),
    forward<client::SendInput, &session_fault>("send_input"),
    forward<client::ResizePty, &session_fault, Lane::Priority>("resize_pty"),
    forward<client::SubscribeOutput, &session_fault, Lane::Normal, &note_subscribe>("subscribe_output"),
    forward<client::UnsubscribeOutput, &session_fault, Lane::Normal, &note_session>("unsubscribe_output"),
    forward<client::GetSessionHistory, &session_fault>("get_session_history"),
    forward<client::GetSessionHistoryPage, &session_fault>("get_session_history_page"),
    forward<client::ListSessions>("list_sessions"),
    forward<client::Attach, &session_fault, Lane::Normal, &note_session>("attach_session"),
    // Its malformed id is the UUID reader's text alone.
    forward<client::Detach, &bare_id_fault, Lane::Normal, &note_session>("detach_session"),
    forward<client::OpenSession, &session_fault, Lane::Normal, &note_session>("open_session"),
    forward<client::CloseSession, &session_fault, Lane::Normal, &note_session>("close_session"),
    forward<client::RenameSession, &session_fault, Lane::Normal, &note_rename>("rename_session"),
    forward<client::TagSession, &session_fault, Lane::Normal, &note_tag>("tag_session"),
    command<&claim_session, &session_fault, &note_claim>("claim_session"),
    forward<client::AdoptSession, nullptr, Lane::Normal, &note_adopt>("adopt_session"),
    // The node id is text here and goes to the node unchecked.
    forward<client::ListOsUsers>("list_os_users"),
    forward<client::GetDaemonLog>("get_daemon_log"),
    command<&list_directory>("list_directory"),
    command<&find_claude_processes>("find_claude_processes"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::sessions
