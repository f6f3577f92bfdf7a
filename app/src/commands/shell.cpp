// The application shell's own commands.
#include <boost/json/value.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/notifications.hpp"
#include "marnox/app/snapshot.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/storage.hpp"
#include "marnox/app/windows.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/web/framework.hpp"
#include "marnox/protocol/diagnostics.hpp"

namespace json = boost::json;

namespace marnox::app {

Task<ConnectionSnapshot> connection_snapshot(std::shared_ptr<AppState> state) {
  ConnectionSnapshot snap;
  {
    auto conn = co_await state->active_connection.read();
    if (conn->has_value()) {
      snap.connected = true;
      snap.address = (*conn)->address;
      snap.active_profile_name = (*conn)->profile_name;
      snap.daemon_version = (*conn)->daemon_version;
      snap.daemon_platform = (*conn)->daemon_platform;
    }
  }
  if (snap.connected) {
    auto id = co_await state->active_connection_id.read();
    snap.connection_id = *id;
  }
  {
    auto sessions = co_await state->session_cache.read();
    snap.sessions = *sessions;
  }
  co_return snap;
}

namespace {

constexpr const char* kAppTarget = "marnox_app_lib::commands::app";

CommandResult lines_result(const Expected<std::vector<std::string>>& lines) {
  if (!lines) return unexpected(lines.error());
  json::array a;
  for (auto& l : *lines) a.emplace_back(l);
  return ok_value(a);
}

Task<CommandResult> send_frontend_diagnostics_response(CallContext ctx, ArgReader args) {
  MARNOX_CO_ARG(request_id_text, args.required<std::string>("requestId"));
  MARNOX_CO_ARG(lines, args.required<std::vector<std::string>>("lines"));
  MARNOX_CO_ARG(error, args.optional<std::string>("error"));
  auto id = protocol::Uuid::parse(request_id_text);
  if (!id) co_return unexpected("invalid request_id: " + id.error());
  bool was_pending = false;
  {
    auto pending = co_await ctx.state->pending_frontend_diagnostics.lock();
    was_pending = pending->erase(*id) > 0;
  }
  if (!was_pending) {
    app_log::debug(kAppTarget, "frontend diagnostics answered after the request expired",
                   {{"request_id", id->to_string()}});
    co_return ok_null();
  }
  protocol::ClientMessage msg{protocol::client::FrontendDiagnosticsResponse{*id, std::move(lines), std::move(error)}};
  auto sent = co_await ctx.state->send(msg);
  if (!sent) co_return unexpected(sent.error());
  co_return ok_null();
}

}  // namespace

std::vector<CommandRow> shell_commands() {
  return {
      {"get_connection_snapshot",
       AsyncBody([](CallContext ctx, ArgReader) -> Task<CommandResult> {
         co_return ok_record(co_await connection_snapshot(ctx.state));
       })},
      {"focus_detached_window",
       SyncBody([](CallContext& ctx, const ArgReader& args) -> CommandResult {
         MARNOX_ARG(label, args.required<std::string>("label"));
         return windows::focus_detached_window(ctx, label);
       })},
      {"list_detached_windows",
       SyncBody([](CallContext& ctx, const ArgReader&) { return windows::list_detached_windows(ctx); })},
      {"get_detached_window_context",
       SyncBody([](CallContext& ctx, const ArgReader&) { return windows::get_detached_window_context(ctx); })},
      {"open_detached_window",
       AsyncBody([](CallContext ctx, ArgReader args) -> Task<CommandResult> {
         MARNOX_CO_ARG(req, args.required<OpenDetachedWindowRequest>("request"));
         co_return windows::open_detached_window(ctx, req);
       })},
      {"focus_main_window",
       AsyncBody([](CallContext ctx, ArgReader) -> Task<CommandResult> {
         app_commands::bring_main_window_to_foreground(*ctx.app);
         co_return ok_null();
       })},
      {"show_native_notification",
       AsyncBody([](CallContext ctx, ArgReader args) -> Task<CommandResult> {
         MARNOX_CO_ARG(title, args.required<std::string>("title"));
         MARNOX_CO_ARG(body, args.required<std::string>("body"));
         MARNOX_CO_ARG(target, args.required<std::string>("target"));
         MARNOX_CO_ARG(silent, args.required<bool>("silent"));
         auto* app = ctx.app;
         // The handler runs on the notifications' GLib thread.
         notifications::show({std::move(title), std::move(body), std::move(target), silent},
                             [app](const std::string& t) { notifications::on_native_notification_activated(*app, t); });
         co_return ok_null();
       })},
      {"send_frontend_diagnostics_response", AsyncBody(send_frontend_diagnostics_response)},
      {"read_app_log",
       AsyncBody([](CallContext, ArgReader args) -> Task<CommandResult> {
         MARNOX_CO_ARG(limit, args.optional<std::uint32_t>("limit"));
         co_return lines_result(app_log::read_app_log(limit));
       })},
      {"clear_app_log",
       AsyncBody([](CallContext, ArgReader) -> Task<CommandResult> {
         auto s = app_log::clear_app_log();
         if (!s) co_return unexpected(s.error());
         co_return ok_null();
       })},
      {"open_log_folder",
       AsyncBody([](CallContext, ArgReader) -> Task<CommandResult> {
         auto dir = app_log::open_log_folder();
         if (!dir) co_return unexpected(dir.error());
         co_return ok_value(json::value(*dir));
       })},
      {"get_client_storage_info",
       AsyncBody([](CallContext ctx, ArgReader) -> Task<CommandResult> {
         const web::PathResolver* paths = &ctx.app->paths();
         using R = std::optional<Expected<storage::ClientStorageInfo>>;
         R r;
         try {
           r = co_await run_blocking([paths]() -> R { return storage::measure(*paths); });
         } catch (const std::exception& e) {
           co_return unexpected(std::string("failed to measure client storage: ") + e.what());
         }
         if (!r) co_return unexpected(std::string("failed to measure client storage: the job did not finish"));
         if (!*r) co_return unexpected((*r).error());
         co_return ok_record(**r);
       })},
      {"open_client_storage_folder",
       AsyncBody([](CallContext ctx, ArgReader args) -> Task<CommandResult> {
         MARNOX_CO_ARG(path, args.required<std::string>("path"));
         auto s = storage::open_folder(ctx.app->paths(), path);
         if (!s) co_return unexpected(s.error());
         co_return ok_null();
       })},
  };
}

}  // namespace marnox::app
