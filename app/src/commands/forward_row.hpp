#pragma once
// The row of a command that only forwards: the page's arguments are read straight into the
// client message (its field table read with the page's key style, see FieldDesc) and the
// message is queued the one way every forwarding command queues it. Success means queued,
// not answered: the row answers null.
//
//   forward<client::GetAzureDevopsPull>("azure_devops_pull", kRepeats)
//   forward<client::DeleteAgentDoc, &named_id_fault>("agent_docs_delete", kRepeats)
//   forward<client::SendPtyInput, &session_fault, Lane::Priority>("send_pty_input")
//   forward<client::DeleteTask, &bare_id_fault, Lane::Normal, &note_task>("delete_task")
//   forward<NoteUpload>("upload_note", kRepeats)
//
// The second form names the failure of an id the page gives as text (PageIdText); the
// third queues on the priority lane (keystrokes, resizes); the fourth logs the arguments
// as given once they are read (ArgsNote); the fifth reads a page record of the message
// (PageRecord, command_rows.hpp) and sends the message.
#include <string>
#include <string_view>
#include <utility>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/link.hpp"

namespace marnox::app {

enum class Lane : unsigned char { Normal, Priority };

namespace detail {

// Runs on the command's strand, as every command body does.
template <class M, IdFault Fault, Lane L, ArgsNote Note>
Task<CommandResult> forward_thunk(CallContext& ctx, const ArgSource& src) {
  M message{};
  if (auto e = read_args<M, Fault, Note>(src, message)) co_return unexpected(std::move(*e));
  if constexpr (L == Lane::Priority) {
    auto task = ws::send_priority(*ctx.state, page_message(std::move(message)));
    auto r = co_await std::move(task);
    co_return answer_text(r);
  } else {
    auto task = ws::send(*ctx.state, page_message(std::move(message)));
    auto r = co_await std::move(task);
    co_return answer_text(r);
  }
}

}  // namespace detail

template <class M, detail::IdFault Fault = nullptr, Lane L = Lane::Normal, detail::ArgsNote Note = nullptr>
CommandRow forward(std::string_view name, Repeats repeats = Repeats::Refuse) {
  CommandRow row{name};
  row.async = &detail::forward_thunk<M, Fault, L, Note>;
  row.repeats = repeats;
  return row;
}

}  // namespace marnox::app
