#include <algorithm>
#include <cstring>
#include <memory>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/argument_reading.hpp"

namespace marnox::protocol {

std::string DecodeError::what() const {
  if (!position) return text;
  return text + " at line " + std::to_string(position->line) + " column " + std::to_string(position->column);
}

namespace detail {

std::string invalid_type(const Value& v, std::string_view expected) {
  return "invalid type: " + describe_value(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const Value& v, std::string_view expected) {
  return "invalid value: " + describe_value(v) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

namespace {
thread_local int t_argument_reading = 0;
// Command arguments count here too, and a pause of the argument rules leaves it alone.
thread_local int t_null_only_units = 0;
}  // namespace

bool argument_reading() { return t_argument_reading > 0; }

bool unit_may_be_empty_object() { return t_null_only_units == 0; }
NullOnlyUnits::NullOnlyUnits() { ++t_null_only_units; }
NullOnlyUnits::~NullOnlyUnits() { --t_null_only_units; }

ArgumentReadingPause::ArgumentReadingPause() : saved_(t_argument_reading) { t_argument_reading = 0; }
ArgumentReadingPause::~ArgumentReadingPause() { t_argument_reading = saved_; }

std::string elements_text(std::size_t n, bool in_sequence) {
  if (in_sequence && t_argument_reading > 0) return "fewer elements in array";
  std::string s = std::to_string(n) + (n == 1 ? " element" : " elements");
  if (in_sequence) s += " in sequence";
  return s;
}

std::string one_of(const std::string_view* names, std::size_t n) {
  auto quoted = [](std::string_view s) { return "`" + std::string(s) + "`"; };
  if (n == 0) return "there are no variants";
  if (n == 1) return quoted(names[0]);
  if (n == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

int find_tag(const std::string_view* tags, std::size_t n, std::string_view text) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view t = tags[i];
    if (t.size() == text.size() && std::memcmp(t.data(), text.data(), t.size()) == 0) return static_cast<int>(i);
  }
  return -1;
}

// ---- tagged and unit enumerations ------------------------------------------------------

namespace {

// The alternative a tag or a unit's wire text names, else the catch-all, else -1 with the
// failure's text.
int variant_by_name(std::string_view s, const std::string_view* names, std::size_t n, int catch_all,
                    std::string& err) {
  const int i = find_tag(names, n, s);
  if (i >= 0) return i;
  if (catch_all >= 0) return catch_all;
  err = "unknown " + echo_input("variant", s, '`') + ", expected " + one_of(names, n);
  return -1;
}

}  // namespace

bool alternative_of_tag(const TaggedTable& t, const Value& tag, bool index_in_arguments, int& index,
                        std::string& err) {
  if (tag.kind() == Value::Kind::String) {
    index = variant_by_name(tag.as_string(), t.tags, t.size, t.catch_all, err);
    return index >= 0;
  }
  if (tag.kind() == Value::Kind::U64 && (index_in_arguments || !argument_reading())) {
    if (tag.as_u64() >= t.size) {
      err = invalid_value(tag, "variant index 0 <= i < " + std::to_string(t.size));
      return false;
    }
    index = static_cast<int>(tag.as_u64());
    return true;
  }
  err = invalid_type(tag, "variant identifier");
  return false;
}

bool find_alternative(const TaggedTable& t, const Value& v, int& index, Value& rest, const Value*& content,
                      std::string& err) {
  const std::string_view key = t.tag_key;
  if (v.kind() == Value::Kind::Object) {
    // The tag is judged where it stands, so a bad first tag is reported before a second
    // one is seen.
    index = -1;
    for (const Member& m : v.as_object()) {
      if (m.key() != key) continue;
      if (index >= 0) {
        err = "duplicate field `" + std::string(key) + "`";
        return false;
      }
      if (!alternative_of_tag(t, m.value, false, index, err)) return false;
    }
    if (index < 0) {
      err = "missing field `" + std::string(key) + "`";
      return false;
    }
    content = &v;
    return true;
  }
  if (v.kind() == Value::Kind::Array) {
    const auto items = v.as_array();
    if (items.empty()) {
      err = "missing field `" + std::string(key) + "`";
      return false;
    }
    if (!alternative_of_tag(t, items[0], false, index, err)) return false;
    rest = Value::make_array(items.data() + 1, items.size() - 1);
    content = &rest;
    return true;
  }
  err = invalid_type(v, "internally tagged enum " + std::string(t.name));
  return false;
}

int find_unit(const Value& v, const std::string_view* wires, std::size_t n, int catch_all,
              std::string_view expectation, std::string& err) {
  if (v.kind() == Value::Kind::String) return variant_by_name(v.as_string(), wires, n, catch_all, err);
  if (v.kind() == Value::Kind::Object) {
    const auto members = v.as_object();
    if (members.size() != 1) {
      err = invalid_value(v, "map with a single key");
      return -1;
    }
    const int i = variant_by_name(members[0].key(), wires, n, catch_all, err);
    if (i < 0) return -1;
    const Value& inner = members[0].value;
    if (inner.is_null()) return i;
    if (inner.kind() == Value::Kind::Object && inner.as_object().empty() && unit_may_be_empty_object()) return i;
    err = invalid_type(inner, expectation);
    return -1;
  }
  err = invalid_type(v, "string or map");
  return -1;
}

// ---- the loops over a record's table of fields ----------------------------------------

namespace {

// A field is found under its key or its alias; a repeat under either names the key.
int find_field(const RecordTable& t, std::string_view name) {
  for (std::size_t i = 0; i < t.size; ++i) {
    const std::string_view k = t.keys[i];
    if (k.size() == name.size() && std::memcmp(k.data(), name.data(), k.size()) == 0) return static_cast<int>(i);
    const std::string_view a = t.aliases[i];
    if (!a.empty() && a.size() == name.size() && std::memcmp(a.data(), name.data(), a.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

std::string expectation(const RecordTable& t, std::string_view enum_name) {
  std::string e = enum_name.empty() ? "struct " : "struct variant ";
  if (!enum_name.empty()) {
    e.append(enum_name);
    e.append("::");
  }
  e.append(t.name);
  return e;
}

// Converts one present value into field i. A field that holds a secret is read without
// its value in the error text.
bool read_field(const RecordTable& t, std::size_t i, const MemberReadFn* readers, const Value& jv, void* m,
                std::string& err) {
  if (t.flags[i] & Masked) {
    HiddenInputValues hidden;
    return readers[i](jv, m, err);
  }
  return readers[i](jv, m, err);
}

}  // namespace

bool read_record(const RecordTable& t, const MemberAtFn* members, const MemberReadFn* readers,
                 const MemberSettleFn* settlers, const Value& v, void* out, std::string& err,
                 std::string_view enum_name) {
  // The record at `out` is being read: its members are written through what `members` finds.
  const auto member = [&](std::size_t i) { return const_cast<void*>(members[i](out)); };
  const std::size_t n = t.size;
  if (v.kind() == Value::Kind::Object) {
    bool seen_here[64];
    std::unique_ptr<bool[]> seen_heap;
    bool* const seen = n <= 64 ? seen_here : (seen_heap = std::make_unique<bool[]>(n)).get();
    std::fill_n(seen, n, false);
    // A node writes a record's members in the table's order, so the field after the last
    // one found is tried first: a record of thirty fields is read with one comparison per
    // member rather than half the table's. No two fields of a table answer to one name, so
    // the first that answers is the one a search from the start would find.
    std::size_t next = 0;
    for (const Member& mem : v.as_object()) {
      const std::string_view key = mem.key();
      int found = -1;
      if (next < n && t.keys[next] == key) found = static_cast<int>(next);
      else found = find_field(t, key);
      if (found >= 0) next = static_cast<std::size_t>(found) + 1;
      if (found < 0) {
        if (t.refuses_unknown) {
          err = "unknown " + echo_input("field", key, '`') + ", expected " + one_of(t.keys, n);
          return false;
        }
        continue;
      }
      const auto i = static_cast<std::size_t>(found);
      if (seen[i]) {
        err = "duplicate field `" + std::string(t.keys[i]) + "`";
        return false;
      }
      seen[i] = true;
      if (!read_field(t, i, readers, mem.value, member(i), err)) return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (seen[i]) continue;
      if (!settlers[i](member(i), t.flags[i])) {
        err = "missing field `" + std::string(t.keys[i]) + "`";
        return false;
      }
    }
    return true;
  }
  if (v.kind() == Value::Kind::Array) {
    const auto items = v.as_array();
    for (std::size_t i = 0; i < n; ++i) {
      if (i < items.size()) {
        if (!read_field(t, i, readers, items[i], member(i), err)) return false;
      } else if (!t.array_defaults[i] || !settlers[i](member(i), t.flags[i])) {
        err = invalid_length(i, expectation(t, enum_name) + " with " + elements_text(n, false));
        return false;
      }
    }
    if (items.size() > n) {
      err = invalid_length(items.size(), elements_text(n, true));
      return false;
    }
    return true;
  }
  err = invalid_type(v, expectation(t, enum_name));
  return false;
}

void write_record_members(const RecordTable& t, const MemberAtFn* members, const MemberWriteFn* writers,
                          const void* v, JsonWriter& w) {
  for (std::size_t i = 0; i < t.size; ++i) writers[i](members[i](v), t.keys[i], t.flags[i], w);
}

void collect_record_members(const RecordTable& t, const MemberAtFn* members, const MemberCollectFn* collectors,
                            const void* v, MemberList& out) {
  for (std::size_t i = 0; i < t.size; ++i) collectors[i](members[i](v), t.keys[i], t.flags[i], out);
}

void debug_record(const RecordTable& t, const MemberAtFn* members, const MemberDebugFn* debuggers, const void* v,
                  std::string& out) {
  out.append(t.name);
  if (t.size == 0) return;
  out.append(" { ");
  for (std::size_t i = 0; i < t.size; ++i) {
    if (i > 0) out.append(", ");
    out.append(t.keys[i]);
    out.append(": ");
    debuggers[i](members[i](v), t.flags[i], out);
  }
  out.append(" }");
}

namespace {

std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& o) {
  std::vector<const boost::json::key_value_pair*> members;
  members.reserve(o.size());
  for (const auto& kv : o) members.push_back(&kv);
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
  return members;
}

}  // namespace

boost::json::value object_from(MemberList& members) {
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  boost::json::object o;
  o.reserve(members.size());
  for (auto& [k, v] : members) o.emplace(boost::json::string_view(k.data(), k.size()), std::move(v));
  return o;
}

boost::json::value value_of_members(const void* v, CollectMembersFn collect) {
  MemberList members;
  collect(v, members);
  return object_from(members);
}

std::string struct_expectation(std::string_view name) { return "struct " + std::string(name); }
std::string tagged_expectation(std::string_view name) { return "internally tagged enum " + std::string(name); }

boost::json::value sorted_value(const boost::json::value& v) {
  if (v.is_array()) {
    boost::json::array a;
    a.reserve(v.get_array().size());
    for (const auto& x : v.get_array()) a.push_back(sorted_value(x));
    return a;
  }
  if (v.is_object()) {
    boost::json::object o;
    o.reserve(v.get_object().size());
    for (const auto* kv : sorted_members(v.get_object())) o.emplace(kv->key(), sorted_value(kv->value()));
    return o;
  }
  return v;
}

void write_json_value(const boost::json::value& v, JsonWriter& w) {
  switch (v.kind()) {
    case boost::json::kind::null: w.null(); return;
    case boost::json::kind::bool_: w.boolean(v.get_bool()); return;
    case boost::json::kind::int64: w.i64(v.get_int64()); return;
    case boost::json::kind::uint64: w.u64(v.get_uint64()); return;
    case boost::json::kind::double_: w.f64(v.get_double()); return;
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      w.string({s.data(), s.size()});
      return;
    }
    case boost::json::kind::array:
      w.begin_array();
      for (const auto& x : v.get_array()) {
        w.element();
        write_json_value(x, w);
      }
      w.end_array();
      return;
    case boost::json::kind::object:
      w.begin_object();
      for (const auto* kv : sorted_members(v.get_object())) {
        w.key({kv->key().data(), kv->key().size()});
        write_json_value(kv->value(), w);
      }
      w.end_object();
      return;
  }
}

void debug_json_value(const boost::json::value& v, std::string& out) {
  switch (v.kind()) {
    case boost::json::kind::null: out.append("Null"); return;
    case boost::json::kind::bool_: out.append(v.get_bool() ? "Bool(true)" : "Bool(false)"); return;
    case boost::json::kind::int64: out.append("Number(" + std::to_string(v.get_int64()) + ")"); return;
    case boost::json::kind::uint64: out.append("Number(" + std::to_string(v.get_uint64()) + ")"); return;
    case boost::json::kind::double_:
      out.append("Number(");
      append_float_json(out, v.get_double());
      out.push_back(')');
      return;
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      out.append("String(");
      append_debug_string(out, {s.data(), s.size()});
      out.push_back(')');
      return;
    }
    case boost::json::kind::array: {
      out.append("Array [");
      bool first = true;
      for (const auto& x : v.get_array()) {
        if (!first) out.append(", ");
        first = false;
        debug_json_value(x, out);
      }
      out.push_back(']');
      return;
    }
    case boost::json::kind::object: {
      out.append("Object {");
      bool first = true;
      for (const auto* kv : sorted_members(v.get_object())) {
        if (!first) out.append(", ");
        first = false;
        append_debug_string(out, {kv->key().data(), kv->key().size()});
        out.append(": ");
        debug_json_value(kv->value(), out);
      }
      out.push_back('}');
      return;
    }
  }
}

bool read_json_value_tree(const Value& v, boost::json::value& out) {
  switch (v.kind()) {
    case Value::Kind::Null: out = nullptr; return true;
    case Value::Kind::Bool: out = v.as_bool(); return true;
    case Value::Kind::U64: out = v.as_u64(); return true;
    case Value::Kind::I64: out = v.as_i64(); return true;
    case Value::Kind::F64: out = v.as_f64(); return true;
    case Value::Kind::String: out = boost::json::string(v.as_string()); return true;
    case Value::Kind::Array: {
      boost::json::array a;
      a.reserve(v.as_array().size());
      for (const Value& x : v.as_array()) {
        boost::json::value jv;
        read_json_value_tree(x, jv);
        a.push_back(std::move(jv));
      }
      out = std::move(a);
      return true;
    }
    case Value::Kind::Object: {
      boost::json::object o;
      o.reserve(v.as_object().size());
      for (const Member& m : v.as_object()) {
        boost::json::value jv;
        read_json_value_tree(m.value, jv);
        // A repeated key keeps its last value.
        o[boost::json::string_view(m.key().data(), m.key().size())] = std::move(jv);
      }
      out = std::move(o);
      return true;
    }
  }
  return true;
}

std::string write_text(const void* v, WriteFn fn, bool pretty) {
  std::string out;
  out.reserve(128);
  JsonWriter w(out, pretty);
  fn(v, w);
  return out;
}

void append_text(const void* v, WriteFn fn, std::string& out) {
  JsonWriter w(out, false);
  fn(v, w);
}

std::optional<DecodeError> read_text(std::string_view text, void* out, ReadFn fn) {
  Document doc(text.size() + 256);
  std::optional<TextPosition> trailing;
  if (auto e = parse_tree(text, doc, nullptr, trailing)) return e;
  std::string err;
  if (!fn(doc.root(), out, err)) return DecodeError{std::move(err), std::nullopt};
  if (trailing) return DecodeError{"trailing characters", trailing};
  return std::nullopt;
}

std::optional<DecodeError> read_json_value(const boost::json::value& jv, void* out, ReadFn fn) {
  Document doc;
  const Value root = tree_from_json_value(jv, doc);
  std::string err;
  if (!fn(root, out, err)) return DecodeError{std::move(err), std::nullopt};
  return std::nullopt;
}

}  // namespace detail

ArgumentReadingScope::ArgumentReadingScope() {
  ++detail::t_argument_reading;
  ++detail::t_null_only_units;
}
ArgumentReadingScope::~ArgumentReadingScope() {
  --detail::t_argument_reading;
  --detail::t_null_only_units;
}

MARNOX_COMMON_MEMBER_TYPES(MARNOX_CODEC_INSTANTIATE)

namespace detail {
#define MARNOX_HOOKS_INSTANTIATE(M) template struct Hooks<M>;
MARNOX_COMMON_MEMBER_TYPES(MARNOX_HOOKS_INSTANTIATE)
#define MARNOX_MEMBER_FNS_INSTANTIATE(M) MARNOX_MEMBER_FNS(, M)
MARNOX_COMMON_MEMBER_TYPES(MARNOX_MEMBER_FNS_INSTANTIATE)
#undef MARNOX_MEMBER_FNS_INSTANTIATE
#undef MARNOX_HOOKS_INSTANTIATE
}  // namespace detail

}  // namespace marnox::protocol
