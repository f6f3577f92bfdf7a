// Answers to a node's requests for this client's diagnostics: the app log, read on the
// blocking pool, and the user interface's diagnostics, relayed with a time-out.
#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/remote_diagnostics.hpp"
#include "marnox/app/link.hpp"
#include "route_rows.hpp"
#include "marnox/protocol/diagnostics.hpp"

namespace marnox::app::ws {

namespace log = app_log;
namespace server = protocol::server;

Emitter state_emitter(std::shared_ptr<AppState> state) {
  return [state = std::move(state)](std::string_view name, std::string json_text) -> Status<> {
    state->emit_json(name, std::move(json_text));
    return Unit{};
  };
}

Task<void> send_response_via_active_sink(AppState& state, protocol::ClientMessage msg,
                                         std::optional<std::uint64_t> only_generation) {
  auto link = Link::current(state);
  if (!link) {
    log::debug(kLogTarget, "send_response_via_active_sink: no active connection - dropping reply");
    co_return;
  }
  if (only_generation && link->generation() != *only_generation) {
    log::debug(kLogTarget, "send_response_via_active_sink: the requesting link has ended - dropping reply");
    co_return;
  }
  auto task = link->send(msg);
  if (auto r = co_await std::move(task); !r)
    log::warn(kLogTarget, "failed to send response over active sink", {{"error", r.error()}});
}

namespace {

// Reads the app log on the blocking pool and sends it as the answer to `request_id`, on the
// link `generation` alone. Runs on a strand of the worker pool of its own.
Task<void> reply_with_app_log(std::shared_ptr<AppState> state, std::uint64_t generation, protocol::Uuid request_id,
                              std::optional<std::uint32_t> lines) {
  // Wrapped in an optional: the blocking pool hands back default-constructible values.
  auto read = co_await run_blocking([lines] { return std::optional(app_log::read_app_log(lines)); });
  protocol::client::AppLogResponse answer;
  answer.request_id = request_id;
  if (read && *read)
    answer.lines = std::move(**read);
  else
    answer.error = read ? read->error() : std::string("the app log could not be read");
  protocol::ClientMessage reply(std::move(answer));
  co_await send_response_via_active_sink(*state, std::move(reply), generation);
}

// Waits for the user interface's answer to `request_id` (or not, when the request never
// reached it) and, if that answer has not removed the id meanwhile, sends the error in its
// place. Runs on a strand of the worker pool of its own.
Task<void> answer_unanswered_frontend_request(std::shared_ptr<AppState> state, protocol::Uuid request_id,
                                              std::optional<std::string> emit_error,
                                              std::chrono::steady_clock::duration wait) {
  std::string error;
  if (emit_error) {
    error = "could not reach the app's WebView: " + *emit_error;
  } else {
    SteadyTimer t(co_await asio::this_coro::executor, wait);
    co_await t.async_wait();
    error = "the app's WebView did not answer within " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFrontendDiagnosticsWait).count()) +
            "s - a mobile app in the background has its WebView paused; open the app and retry";
  }
  bool was_pending;
  {
    auto pending = co_await state->room<FrontendDiagnosticsRequests>().pending.lock();
    was_pending = pending->erase(request_id) > 0;
  }
  if (!was_pending) co_return;
  log::warn(kLogTarget, "answering frontend diagnostics request with an error",
            {{"request_id", request_id.to_string()}, {"error", error}});
  protocol::client::FrontendDiagnosticsResponse answer;
  answer.request_id = request_id;
  answer.error = std::move(error);
  protocol::ClientMessage reply(std::move(answer));
  co_await send_response_via_active_sink(*state, std::move(reply));
}

}  // namespace

void start_app_log_reply(std::shared_ptr<AppState> state, std::uint64_t generation, protocol::Uuid request_id,
                         std::optional<std::uint32_t> lines) {
  // Runs on the worker pool, not tied to the link: an ended link only drops the answer.
  spawn_detached(Runtime::get().executor(), reply_with_app_log(std::move(state), generation, request_id, lines));
}

Task<void> relay_frontend_diagnostics_request(const LinkContext& link, protocol::Uuid request_id,
                                              std::optional<std::uint32_t> lines,
                                              std::optional<std::chrono::steady_clock::duration> wait_for) {
  const auto wait = wait_for.value_or(link_timings().frontend_wait);
  {
    auto pending = co_await link.state->room<FrontendDiagnosticsRequests>().pending.lock();
    pending->insert(request_id);
  }
  boost::json::object o;
  o["lines"] = lines ? boost::json::value(*lines) : boost::json::value(nullptr);
  o["request_id"] = request_id.to_string();
  auto emitted = link.emit("kolm:frontend-log-request", boost::json::serialize(o));
  std::optional<std::string> emit_error;
  if (!emitted) emit_error = emitted.error();

  // Runs on the worker pool; whichever of it and the user interface's answer removes the id
  // first sends the one answer.
  spawn_detached(Runtime::get().executor(),
                 answer_unanswered_frontend_request(link.state, request_id, std::move(emit_error), wait));
}

namespace routes {
namespace {

Task<void> app_log_request(const LinkContext& link, const server::AppLogRequest& m) {
  start_app_log_reply(link.state, link.generation, m.request_id, m.lines);
  co_return;
}

Task<void> frontend_diagnostics_request(const LinkContext& link, const server::FrontendDiagnosticsRequest& m) {
  auto task = relay_frontend_diagnostics_request(link, m.request_id, m.lines);
  co_await std::move(task);
}

}  // namespace
}  // namespace routes
}  // namespace marnox::app::ws

namespace marnox::app::diagnostics {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      unrouted<server::ClientList>(),
      unrouted<server::AppLog>(),
      unrouted<server::FrontendDiagnostics>(),
      route<&app_log_request>(),
      route<&frontend_diagnostics_request>(),
  };
  return rows;
}

}  // namespace marnox::app::diagnostics
