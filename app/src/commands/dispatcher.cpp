#include "marnox/app/dispatcher.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "forward_row.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/link.hpp"
#include "marnox/util/key_stamps.hpp"

namespace marnox::app {

const std::vector<CommandRow>& command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> t;
    // Each domain's rows in the order its file gives (app/domains/<domain>.cmake).
#define MARNOX_COMMANDS_(domain) domain::commands(),
    for (auto rows : {MARNOX_COMMAND_DOMAINS(MARNOX_COMMANDS_)})
#undef MARNOX_COMMANDS_
      t.insert(t.end(), rows.begin(), rows.end());
    return t;
  }();
  return table;
}

namespace detail {

Task<CommandResult> forward_body(CallContext& ctx, const ArgSource& src) {
  auto message = ctx.row->forward(src);
  if (!message) co_return unexpected(std::move(message.error()));
  if (ctx.row->lane == Lane::Priority) {
    auto task = ws::send_priority(*ctx.state, std::move(*message));
    auto r = co_await std::move(task);
    co_return answer_text(r);
  }
  auto task = ws::send(*ctx.state, std::move(*message));
  auto r = co_await std::move(task);
  co_return answer_text(r);
}

}  // namespace detail

namespace {

// Arguments up to this size (a keystroke's, a resize's) are read on the dispatching thread;
// a paste of megabytes is read on a worker, as every other body's.
constexpr std::size_t kForwardNowBytes = 4096;
// Priority forwards on a worker (a paste, or one that found its lane full): while any is,
// the next one goes there too instead of being queued before it. They share one strand, so
// they reach their lane in the order they were dispatched, and wait for room in that order.
std::atomic<int> g_priority_waiting{0};
asio::any_io_executor priority_strand() {
  static const asio::any_io_executor strand = asio::make_strand(Runtime::get().executor());
  return strand;
}

// A keystroke or a resize queued from the dispatching thread (the window loop's) when its
// lane has room: no hop to a worker on its way to the link's writer. The answer, as
// forward_body's; nothing when the lane is full (the command then runs as any other, with
// the arguments read here).
std::optional<CommandResult> forward_now(const CallContext& ctx, const ArgSource& args) {
  auto message = ctx.row->forward(args);
  if (!message) return unexpected(std::move(message.error()));
  auto queued = ws::try_send_priority(*ctx.state, *message);
  if (!queued) return std::nullopt;
  util::key_stamps::stamp(util::key_stamps::kQueued);
  return answer_text(*queued);
}

// One command's body with what it owns for as long as it runs: its context and arguments.
// Runs on the command's strand.
Task<void> run_body(AsyncThunk body, CallContext ctx, ArgSource args, std::function<void(CommandResult)> answer) {
  auto task = body(ctx, args);
  CommandResult r = co_await std::move(task);
  answer(std::move(r));
}

// The same, reading the arguments first, there: a paste of megabytes is not read on the
// dispatching thread. Runs on the command's strand.
Task<void> read_and_run_body(AsyncThunk body, Repeats repeats, CallContext ctx, std::string command,
                             std::string text, bool bytes, std::function<void(CommandResult)> answer) {
  ArgSource args(std::move(command), std::move(text), bytes, repeats);
  auto task = body(ctx, args);
  CommandResult r = co_await std::move(task);
  answer(std::move(r));
}

const std::unordered_map<std::string_view, const CommandRow*>& index() {
  static const auto idx = [] {
    std::unordered_map<std::string_view, const CommandRow*> m;
    for (auto& r : command_table())
      if (!m.emplace(r.name, &r).second) require_each_name_once(command_table());  // names the repeat and stops
    return m;
  }();
  return idx;
}
}  // namespace

void require_each_name_once(std::span<const CommandRow> rows) {
  std::unordered_set<std::string_view> seen;
  for (const auto& r : rows) {
    if (seen.insert(r.name).second) continue;
    std::fprintf(stderr, "the command `%.*s` is listed twice in the command table\n", int(r.name.size()),
                 r.name.data());
    std::fflush(stderr);
    std::abort();
  }
}

bool dispatch(std::shared_ptr<AppState> state, web::Framework* app, Call call) {
  auto it = index().find(call.command);
  if (it == index().end()) return false;
  const CommandRow& row = *it->second;
  CallContext ctx{std::move(state), app, std::move(call.window_label), &row};
  if (row.sync) {
    ArgSource args(std::move(call.command), std::move(call.args_text), call.bytes_payload, row.repeats);
    call.answer(row.sync(ctx, args));
    return true;
  }
  auto answer = std::move(call.answer);
  asio::any_io_executor where = asio::make_strand(Runtime::get().executor());
  std::optional<ArgSource> read_now;
  if (row.forward && row.lane == Lane::Priority) {
    if (call.args_text.size() <= kForwardNowBytes && g_priority_waiting.load() == 0) {
      read_now.emplace(std::move(call.command), std::move(call.args_text), call.bytes_payload, row.repeats);
      if (auto now = forward_now(ctx, *read_now)) {
        answer(std::move(*now));
        return true;
      }
    }
    ++g_priority_waiting;
    answer = [inner = std::move(answer)](CommandResult r) {
      --g_priority_waiting;
      inner(std::move(r));
    };
    where = priority_strand();
  }
  // The task owns the context and the arguments for as long as the body runs. Each command
  // runs on a strand of its own (the priority forwards on the one they share): the time-outs
  // and races inside it rely on their parts completing one at a time. A body reports its failures in its result; one that throws
  // is a fault.
  if (read_now)
    spawn_on(where, run_body(row.async, std::move(ctx), std::move(*read_now), std::move(answer)));
  else
    spawn_on(where, read_and_run_body(row.async, row.repeats, std::move(ctx), std::move(call.command),
                                      std::move(call.args_text), call.bytes_payload, std::move(answer)));
  return true;
}

}  // namespace marnox::app
