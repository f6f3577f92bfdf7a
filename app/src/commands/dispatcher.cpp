#include "marnox/app/dispatcher.hpp"

#include <limits>
#include <unordered_map>

#include <boost/asio/detached.hpp>

#include <boost/json/serialize.hpp>

#include "marnox/app/connection_commands.hpp"
#include "marnox/app/pairing_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/json_tree.hpp"

namespace json = boost::json;

namespace marnox::app {

CommandResult ok_value(const json::value& v) { return json::serialize(v); }

const json::value* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto& o = args_.as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->value();
}

bool ArgReader::tree(std::string_view key, protocol::Document& doc, protocol::Value& out) const {
  if (!args_text_.empty()) {
    std::optional<protocol::TextPosition> trailing;
    if (!protocol::parse_tree(args_text_, doc, nullptr, trailing) &&
        doc.root().kind() == protocol::Value::Kind::Object) {
      // The last one, as the parsed arguments keep it.
      const protocol::Member* found = nullptr;
      for (auto& m : doc.root().as_object())
        if (m.key == key) found = &m;
      if (!found) return false;
      out = found->value;
      return true;
    }
  }
  auto* v = find(key);
  if (!v) return false;
  out = protocol::tree_from_json_value(*v, doc);
  return true;
}

std::string ArgReader::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

namespace {
std::string describe(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return std::string("boolean `") + (v.as_bool() ? "true" : "false") + "`";
    case json::kind::int64: return "integer `" + std::to_string(v.as_int64()) + "`";
    case json::kind::uint64: return "integer `" + std::to_string(v.as_uint64()) + "`";
    case json::kind::double_: {
      auto s = json::serialize(v);
      return "floating point `" + s + "`";
    }
    case json::kind::string: return "string " + json::serialize(v);
    case json::kind::array: return "sequence";
    case json::kind::object: return "map";
  }
  return "value";
}

template <class U>
Expected<U> read_unsigned(const json::value& v, const char* name) {
  std::uint64_t x;
  if (v.is_uint64()) {
    x = v.as_uint64();
  } else if (v.is_int64()) {
    if (v.as_int64() < 0) return unexpected("invalid value: " + describe(v) + ", expected " + name);
    x = static_cast<std::uint64_t>(v.as_int64());
  } else {
    return unexpected(invalid_type_text(v, name));
  }
  if (x > std::numeric_limits<U>::max()) return unexpected("invalid value: " + describe(v) + ", expected " + name);
  return static_cast<U>(x);
}
}  // namespace

std::string invalid_type_text(const json::value& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

namespace argconv {
Expected<std::string> read(const json::value& v, std::string*) {
  if (!v.is_string()) return unexpected(invalid_type_text(v, "a string"));
  return std::string(v.as_string());
}
Expected<bool> read(const json::value& v, bool*) {
  if (!v.is_bool()) return unexpected(invalid_type_text(v, "a boolean"));
  return v.as_bool();
}
Expected<std::uint16_t> read(const json::value& v, std::uint16_t*) { return read_unsigned<std::uint16_t>(v, "u16"); }
Expected<std::uint32_t> read(const json::value& v, std::uint32_t*) { return read_unsigned<std::uint32_t>(v, "u32"); }
Expected<std::uint64_t> read(const json::value& v, std::uint64_t*) { return read_unsigned<std::uint64_t>(v, "u64"); }
Expected<std::int64_t> read(const json::value& v, std::int64_t*) {
  if (v.is_int64()) return v.as_int64();
  if (v.is_uint64()) {
    if (v.as_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return unexpected("invalid value: " + describe(v) + ", expected i64");
    return static_cast<std::int64_t>(v.as_uint64());
  }
  return unexpected(invalid_type_text(v, "i64"));
}
Expected<json::value> read(const json::value& v, json::value*) { return v; }
}  // namespace argconv

const std::vector<CommandRow>& command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> t;
    for (auto& r : shell_commands()) t.push_back(std::move(r));
    for (auto& r : app_info_commands()) t.push_back(std::move(r));
    for (auto& r : connection_commands()) t.push_back(std::move(r));
    for (auto& r : pairing_commands()) t.push_back(std::move(r));
    return t;
  }();
  return table;
}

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
  CallContext ctx{std::move(state), app, std::move(call.window_label)};
  ArgReader args(std::move(call.command), std::move(call.args), call.bytes_payload, std::move(call.args_text));
  if (auto* sync = std::get_if<SyncBody>(&row.body)) {
    CommandResult r = unexpected(std::string("command failed"));
    try {
      r = (*sync)(ctx, args);
    } catch (const std::exception& e) {
      r = unexpected(std::string(e.what()));
    }
    call.answer(std::move(r));
    return true;
  }
  auto body = std::get<AsyncBody>(row.body);
  auto answer = std::move(call.answer);
  asio::co_spawn(
      Runtime::get().executor(),
      [body, ctx = std::move(ctx), args = std::move(args), answer]() mutable -> Task<void> {
        CommandResult r = unexpected(std::string("command failed"));
        try {
          r = co_await body(std::move(ctx), std::move(args));
        } catch (const std::exception& e) {
          r = unexpected(std::string(e.what()));
        }
        answer(std::move(r));
      },
      asio::detached);
  return true;
}

}  // namespace marnox::app
