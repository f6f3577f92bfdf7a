#include "marnox/app/dispatcher.hpp"

#include <unordered_map>

#include "forward_row.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/link.hpp"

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
const std::unordered_map<std::string_view, const CommandRow*>& index() {
  static const auto idx = [] {
    std::unordered_map<std::string_view, const CommandRow*> m;
    for (auto& r : command_table()) m.emplace(r.name, &r);
    return m;
  }();
  return idx;
}
}  // namespace

bool dispatch(std::shared_ptr<AppState> state, web::Framework* app, Call call) {
  auto it = index().find(call.command);
  if (it == index().end()) return false;
  const CommandRow& row = *it->second;
  CallContext ctx{std::move(state), app, std::move(call.window_label), &row};
  if (row.sync) {
    ArgSource args(std::move(call.command), call.args_text, call.bytes_payload, row.repeats);
    call.answer(row.sync(ctx, args));
    return true;
  }
  auto answer = std::move(call.answer);
  // The task owns the context and the arguments for as long as the body runs. Each command
  // runs on a strand of its own: the time-outs and races inside it rely on their parts
  // completing one at a time. A body reports its failures in its result; one that throws
  // is a fault.
  asio::co_spawn(
      asio::make_strand(Runtime::get().executor()),
      [body = row.async, repeats = row.repeats, ctx = std::move(ctx), command = std::move(call.command),
       text = std::move(call.args_text), bytes = call.bytes_payload, answer]() mutable -> Task<void> {
        ArgSource args(std::move(command), text, bytes, repeats);
        auto task = body(ctx, args);
        CommandResult r = co_await std::move(task);
        answer(std::move(r));
      },
      end_on_fault);
  return true;
}

}  // namespace marnox::app
