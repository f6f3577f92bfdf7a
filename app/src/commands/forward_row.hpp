#pragma once
// The row of a command that only forwards: the page's arguments are read straight into the
// client message (its field table read with the page's key style, see FieldDesc) and the
// message is queued the one way every forwarding command queues it. Success means queued,
// not answered: the row answers null.
//
//   forward<client::GetAzureDevopsPull>("azure_devops_pull", kRepeats)
//   forward<client::DeleteAgentDoc, &id_fault>("agent_docs_delete", kRepeats)
//
// The second form names the failure of an id the page gives as text (PageIdText).
#include <string_view>
#include <utility>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app {

namespace detail {

// Runs on the command's strand, as every command body does.
template <class M, IdFault Fault>
Task<CommandResult> forward_thunk(CallContext& ctx, const ArgSource& src) {
  M message{};
  if (auto e = read_args<M, Fault>(src, message)) co_return unexpected(std::move(*e));
  auto task = ws::send(*ctx.state, std::move(message));
  auto r = co_await std::move(task);
  co_return answer_text(r);
}

}  // namespace detail

template <class M, detail::IdFault Fault = nullptr>
CommandRow forward(std::string_view name, Repeats repeats = Repeats::Refuse) {
  CommandRow row{name};
  row.async = &detail::forward_thunk<M, Fault>;
  row.repeats = repeats;
  return row;
}

}  // namespace marnox::app
