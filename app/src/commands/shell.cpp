// The application shell's own commands: the connection snapshot, the app log and the
// front-end diagnostics answer.
#include "marnox/app/app_log.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/remote_diagnostics.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/snapshot.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/sessions.hpp"

namespace marnox::app {

Task<ConnectionSnapshot> connection_snapshot(std::shared_ptr<AppState> state) {
  ConnectionSnapshot snap;
  {
    auto conn = state->active_connection();
    if (conn) {
      snap.connected = true;
      snap.address = conn->address;
      snap.active_profile_name = conn->profile_name;
      snap.daemon_version = conn->daemon_version;
      snap.daemon_platform = conn->daemon_platform;
    }
  }
  if (snap.connected) snap.connection_id = state->active_connection_id();
  std::vector<protocol::SessionInfo> sessions;
  {
    auto cache = co_await state->session_cache.read();
    sessions = *cache;
  }
  // Written after the lock is released: the copy is quick, the JSON of a long list is not.
  snap.sessions.reserve(sessions.size());
  for (const auto& s : sessions) snap.sessions.push_back(protocol::to_json_value(s));
  co_return snap;
}

namespace shell {
namespace {

constexpr const char* kAppTarget = "marnox_app_lib::commands::app";

Task<Expected<ConnectionSnapshot>> get_connection_snapshot(CallContext& ctx) {
  auto task = connection_snapshot(ctx.state);
  auto snap = co_await std::move(task);
  co_return snap;
}

using Answer = protocol::client::FrontendDiagnosticsResponse;

// Not a forwarding row: only the answer to a request still pending goes to the node.
Task<Status<>> send_frontend_diagnostics_response(CallContext& ctx, const Answer& a) {
  bool was_pending = false;
  {
    auto pending = co_await ctx.state->room<ws::FrontendDiagnosticsRequests>().pending.lock();
    was_pending = pending->erase(a.request_id) > 0;
  }
  if (!was_pending) {
    app_log::debug(kAppTarget, "frontend diagnostics answered after the request expired",
                   {{"request_id", a.request_id.to_string()}});
    co_return Unit{};
  }
  protocol::ClientMessage msg{a};
  auto send = ws::send(*ctx.state, msg);
  auto sent = co_await std::move(send);
  if (!sent) co_return unexpected(sent.error());
  co_return Unit{};
}

struct ReadAppLogArgs {
  std::optional<std::uint32_t> limit;
};
MARNOX_RECORD(ReadAppLogArgs, "ReadAppLogArgs", field<&ReadAppLogArgs::limit>());

// Reads this client's own log files.
Task<Expected<std::vector<std::string>>> read_app_log(CallContext&, const ReadAppLogArgs& a) {
  co_return app_log::read_app_log(a.limit);
}

Task<Status<>> clear_app_log(CallContext&) { co_return app_log::clear_app_log(); }

Task<Expected<std::string>> open_log_folder(CallContext&) {
  auto dir = app_log::open_log_folder();
  if (!dir) co_return unexpected(dir.error());
  co_return std::string(*dir);
}

const CommandRow kRows[] = {
    command<&get_connection_snapshot>("get_connection_snapshot"),
    // "invalid request_id: {the UUID reader's text}"
    command<&send_frontend_diagnostics_response, &named_id_fault>("send_frontend_diagnostics_response"),
    command<&read_app_log>("read_app_log"),
    command<&clear_app_log>("clear_app_log"),
    command<&open_log_folder>("open_log_folder"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace shell
}  // namespace marnox::app
