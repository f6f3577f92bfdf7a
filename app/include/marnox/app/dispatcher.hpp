#pragma once
// The command dispatcher: matches a command name against the table of commands and runs
// the body, either at once (on the calling thread) or as a task on the run time. It is a
// plain function of (name, arguments, calling window), so every command can be driven
// without a window system.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/app/async.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::web {
class Framework;
}
namespace marnox::protocol {
class Document;
class Value;
}

namespace marnox::app {

class AppState;

// What a command body can reach: the shared state, the application (windows, events,
// paths) and the window that invoked it.
struct CallContext {
  std::shared_ptr<AppState> state;
  web::Framework* app = nullptr;
  std::string window_label;
};

// A body's answer: a JSON text (records keep their declared key order) or an error text.
using CommandResult = Expected<std::string>;
CommandResult ok_value(const boost::json::value& v);
inline CommandResult ok_null() { return std::string("null"); }
template <class T>
CommandResult ok_record(const T& v) {
  return protocol::to_json(v);
}

// Reads a command's arguments by the shared rules: camelCase keys, missing/null optional
// values, and the "invalid args" texts.
class ArgReader {
 public:
  ArgReader(std::string command, boost::json::value args, bool bytes_payload, std::string args_text = {})
      : command_(std::move(command)), args_(std::move(args)), bytes_(bytes_payload), args_text_(std::move(args_text)) {}

  template <class T>
  Expected<T> required(std::string_view key) const;
  template <class T>
  Expected<std::optional<T>> optional(std::string_view key) const;

  // The argument `key` as a tree that keeps member order and repeated members, for readers
  // that must refuse a member given twice: taken from the text the caller wrote when it
  // kept it (the parsed value has already merged repeats). False when the key is absent.
  // `out` points into `doc` and into this reader.
  bool tree(std::string_view key, protocol::Document& doc, protocol::Value& out) const;

  // "invalid args `{key}` for command `{cmd}`: {reason}"
  std::string invalid(std::string_view key, std::string_view reason) const;
  const std::string& command() const { return command_; }

 private:
  const boost::json::value* find(std::string_view key) const;
  std::string command_;
  boost::json::value args_;
  bool bytes_;
  std::string args_text_;
};

// The reader's message for a JSON value that is not of the expected kind.
std::string invalid_type_text(const boost::json::value& v, std::string_view expected);

namespace argconv {
Expected<std::string> read(const boost::json::value& v, std::string*);
Expected<bool> read(const boost::json::value& v, bool*);
Expected<std::uint16_t> read(const boost::json::value& v, std::uint16_t*);
Expected<std::uint32_t> read(const boost::json::value& v, std::uint32_t*);
Expected<std::uint64_t> read(const boost::json::value& v, std::uint64_t*);
Expected<std::int64_t> read(const boost::json::value& v, std::int64_t*);
Expected<boost::json::value> read(const boost::json::value& v, boost::json::value*);
template <class T>
Expected<std::vector<T>> read(const boost::json::value& v, std::vector<T>*) {
  if (!v.is_array()) return unexpected(invalid_type_text(v, "a sequence"));
  std::vector<T> out;
  for (auto& e : v.as_array()) {
    auto r = read(e, static_cast<T*>(nullptr));
    if (!r) return unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}
// Described records and enumerations go through the codec.
template <class T>
Expected<T> read(const boost::json::value& v, T*) {
  auto r = protocol::from_json_value<T>(v);
  if (!r) return unexpected(r.error().what());
  return std::move(*r);
}
}  // namespace argconv

template <class T>
Expected<T> ArgReader::required(std::string_view key) const {
  if (bytes_)
    return unexpected(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                       " but the IPC call used a bytes payload"));
  auto* v = find(key);
  if (!v) return unexpected(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  auto r = argconv::read(*v, static_cast<T*>(nullptr));
  if (!r) return unexpected(invalid(key, r.error()));
  return std::move(*r);
}

template <class T>
Expected<std::optional<T>> ArgReader::optional(std::string_view key) const {
  if (bytes_)
    return unexpected(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                       " but the IPC call used a bytes payload"));
  auto* v = find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto r = argconv::read(*v, static_cast<T*>(nullptr));
  if (!r) return unexpected(invalid(key, r.error()));
  return std::optional<T>(std::move(*r));
}

// Unwraps an argument or returns its error from the enclosing body (plain function).
#define MARNOX_ARG(var, expr)          \
  auto var##_r = (expr);               \
  if (!var##_r) return unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)
// The same inside a coroutine body.
#define MARNOX_CO_ARG(var, expr)       \
  auto var##_r = (expr);               \
  if (!var##_r) co_return unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)

using SyncBody = std::function<CommandResult(CallContext&, const ArgReader&)>;
using AsyncBody = std::function<Task<CommandResult>(CallContext, ArgReader)>;

// One command: its name and body. Arguments are read at the top of the body.
struct CommandRow {
  std::string_view name;
  std::variant<SyncBody, AsyncBody> body;
};

// The shell's own commands (other subsystems add their rows the same way).
std::vector<CommandRow> shell_commands();
// The client's version and build facts (answered at once).
std::vector<CommandRow> app_info_commands();
// Every command of the application.
const std::vector<CommandRow>& command_table();

// One invocation, as handed over by the window framework or the headless host.
struct Call {
  std::string command;
  boost::json::value args;
  // The arguments object as the caller wrote it, when it kept the text; empty otherwise.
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

inline std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace marnox::app
