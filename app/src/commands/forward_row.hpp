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
//
// A row reads its message and no more: one body in dispatcher.cpp queues every forwarded
// message on the lane its row names.
#include <string>
#include <string_view>
#include <utility>

#include "marnox/app/command_rows.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app {

namespace detail {

// Reads the message of a forwarding row from its arguments. Runs on the command's strand,
// inside forward_body, as every command body does.
template <class M, IdFault Fault, ArgsNote Note>
Expected<protocol::ClientMessage> read_forward(const ArgSource& src) {
  typename arg_target<M>::type message{};
  if (auto e = read_args_into<M, Fault, Note>(src, message)) return unexpected(std::move(*e));
  return protocol::ClientMessage(std::move(message));
}

// The body of every forwarding row: reads ctx.row's message and queues it on the row's
// lane. Runs on the command's strand.
Task<CommandResult> forward_body(CallContext& ctx, const ArgSource& src);

}  // namespace detail

template <class M, detail::IdFault Fault = nullptr, Lane L = Lane::Normal, detail::ArgsNote Note = nullptr>
CommandRow forward(std::string_view name, Repeats repeats = Repeats::Refuse) {
  CommandRow row{name};
  row.async = &detail::forward_body;
  row.forward = &detail::read_forward<M, Fault, Note>;
  row.lane = L;
  row.repeats = repeats;
  return row;
}

}  // namespace marnox::app
