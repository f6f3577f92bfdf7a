#pragma once
// The command dispatcher: matches a command name against the table of commands and runs
// the body, either at once (on the calling thread) or as a task on the run time. It is a
// plain function of (name, argument text, calling window), so every command can be driven
// without a window system.
//
// It names no domain's records. A domain writes its rows with command<&body>("name")
// (command_rows.hpp) and lists them in its commands() table (domains.hpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/task.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::web {
class Framework;
}
namespace marnox::protocol {
struct ClientMessage;
}

namespace marnox::app {

class AppState;
struct CommandRow;

// What a command body can reach: the shared state, the application (windows, events,
// paths) and the window that invoked it, and the row it runs for.
struct CallContext {
  std::shared_ptr<AppState> state;
  web::Framework* app = nullptr;
  std::string window_label;
  const CommandRow* row = nullptr;
};

// A body's answer: a JSON text (records keep their declared key order) or an error text.
using CommandResult = Expected<std::string>;

// How a row treats a member repeated inside a record argument. The arguments object
// itself always keeps the later of a repeated key, as the page's own parse of it does.
enum class Repeats : std::uint8_t {
  Refuse,    // "duplicate field `{}`" from the record's reader; members met as written
  // The arguments as the page's own parse holds them, each object a sorted map: the later
  // member replaces the earlier one, at every depth, and a record meets its members in
  // ascending byte order of their keys, so the first bad value by name is the one reported.
  LastWins,
};

class ArgSource;  // command_rows.hpp

using SyncThunk = CommandResult (*)(CallContext&, const ArgSource&);
// The context and the arguments outlive the task: the dispatcher's own task holds both.
using AsyncThunk = Task<CommandResult> (*)(CallContext&, const ArgSource&);
// A forwarding row's reading of its message (forward_row.hpp): the page's arguments as the
// client message, which the dispatcher then queues.
using ForwardThunk = Expected<protocol::ClientMessage> (*)(const ArgSource&);

// The lane a forwarded message is queued on: keystrokes and resizes go on the priority lane.
enum class Lane : unsigned char { Normal,
                                  Priority };

// One command: its name and its body, which reads its arguments record before it runs.
// Exactly one of `sync` and `async` is set. A forwarding row's `async` is the one body that
// queues what its `forward` reads, on its `lane`.
struct CommandRow {
  std::string_view name;
  SyncThunk sync = nullptr;
  AsyncThunk async = nullptr;
  Repeats repeats = Repeats::Refuse;
  ForwardThunk forward = nullptr;
  Lane lane = Lane::Normal;
};

// Every command of the application, joined from the domains' tables.
const std::vector<CommandRow>& command_table();

// One invocation, as handed over by the window framework.
struct Call {
  std::string command;
  // The arguments object as the page sent it (JSON text; empty when none was given).
  std::string args_text;
  bool bytes_payload = false;
  std::string window_label = "main";
  // Called exactly once, from any thread.
  std::function<void(CommandResult)> answer;
};

// Runs on the thread that delivers invocations. Returns false for an unknown name (the
// caller answers "Command {} not found"); otherwise the answer comes through call.answer,
// before returning for synchronous commands.
bool dispatch(std::shared_ptr<AppState> state, web::Framework* app, Call call);

// Stops the program with a message naming the command when `rows` give a name twice: the
// first row would answer every call of it and the second none. Start-up checks the command
// table so before any window opens, and dispatch() before it looks up a name.
void require_each_name_once(std::span<const CommandRow> rows);

}  // namespace marnox::app
