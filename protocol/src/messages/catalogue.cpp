#include "catalogue_impl.hpp"

#include "alternative_ops.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include <boost/json/serialize.hpp>

#include "marnox/protocol/input_echo.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/protocol/json_writer.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/text_format.hpp"

namespace marnox::protocol::detail {

#define MARNOX_PAYLOAD_FNS_INSTANTIATE(M) MARNOX_PAYLOAD_FNS(, M)
MARNOX_COMMON_MEMBER_TYPES(MARNOX_PAYLOAD_FNS_INSTANTIATE)
#undef MARNOX_PAYLOAD_FNS_INSTANTIATE

std::string invalid_type(const Value& v, std::string_view expected);
std::string invalid_value(const Value& v, std::string_view expected);
std::string one_of(const std::string_view* names, std::size_t n);
int find_tag(const std::string_view* tags, std::size_t n, std::string_view text);

namespace {

int match(const CatalogueInfo& c, std::string_view tag) {
  const int i = find_tag(c.tags, c.size, tag);
  return i >= 0 ? i : c.catch_all;
}

std::string unknown_variant(const CatalogueInfo& c, std::string_view tag) {
  return "unknown " + echo_input("variant", tag, '`') + ", expected " + one_of(c.tags, c.size);
}

// A tag value read from a buffer: a string, or an unsigned variant index, which a node's
// message may give inside a command argument too.
bool tag_index(const CatalogueInfo& c, const Value& t, int& index, std::string& err) {
  return alternative_of_tag(TaggedTable{c.name, c.tag_key, c.tags, c.size, c.catch_all}, t, true, index, err);
}

struct Destroy {
  const AlternativeOps* ops;
  void operator()(void* p) const noexcept { ops->destroy(p); }
};

// Reads alternative `index` from `content`; the new alternative on success.
bool read_alternative(const CatalogueInfo& c, std::size_t index, const Value& content, void*& out, std::string& err) {
  const AlternativeOps* ops = c.ops[index];
  std::unique_ptr<void, Destroy> alt(ops->make(), Destroy{ops});
  if (!ops->read(content, alt.get(), err, c.name)) return false;
  out = alt.release();
  return true;
}

}  // namespace

void catalogue_write_members(const CatalogueInfo& c, std::size_t index, const void* p, JsonWriter& w) {
  if (!p) return;
  w.plain_key(c.tag_key);
  w.plain_string(c.tags[index]);
  c.ops[index]->write_members(p, w);
}

void catalogue_collect(const CatalogueInfo& c, std::size_t index, const void* p, MemberList& out) {
  if (!p) return;
  out.emplace_back(c.tag_key, boost::json::string(c.tags[index]));
  c.ops[index]->collect_members(p, out);
}

void catalogue_debug(const CatalogueInfo& c, std::size_t index, const void* p, std::string& out) {
  if (p) c.ops[index]->debug(p, out);
}

bool catalogue_read(const CatalogueInfo& c, const Value& v, std::size_t& index, void*& out, std::string& err) {
  const std::string_view key = c.tag_key;
  int i = -1;
  if (v.kind() == Value::Kind::Object) {
    const Value* tag = nullptr;
    for (const Member& m : v.as_object()) {
      if (m.key() != key) continue;
      if (tag) {
        err = "duplicate field `" + std::string(key) + "`";
        return false;
      }
      tag = &m.value;
    }
    if (!tag) {
      err = "missing field `" + std::string(key) + "`";
      return false;
    }
    if (!tag_index(c, *tag, i, err)) return false;
    index = static_cast<std::size_t>(i);
    return read_alternative(c, index, v, out, err);
  }
  if (v.kind() == Value::Kind::Array) {
    const auto items = v.as_array();
    if (items.empty()) {
      err = "missing field `" + std::string(key) + "`";
      return false;
    }
    if (!tag_index(c, items[0], i, err)) return false;
    index = static_cast<std::size_t>(i);
    return read_alternative(c, index, Value::make_array(items.data() + 1, items.size() - 1), out, err);
  }
  err = invalid_type(v, "internally tagged enum " + std::string(c.name));
  return false;
}

std::optional<DecodeError> catalogue_decode(const CatalogueInfo& c, std::string_view text, std::size_t& index,
                                            void*& out, TreeMemory* memory) {
  Document doc(text.size() + 256, memory);
  EnvelopeScan env;
  env.tag_key = c.tag_key;
  env.enum_name = c.name;
  std::optional<TextPosition> trailing;
  if (auto e = parse_tree(text, doc, &env, trailing)) return e;
  const int i = match(c, env.tag);
  if (i < 0) return DecodeError{unknown_variant(c, env.tag), std::nullopt};
  std::string err;
  void* alt = nullptr;
  {
    // An alternative's record reads its members once each, in the text's order.
    ListReleaseScope release(doc.root(), doc);
    if (!read_alternative(c, static_cast<std::size_t>(i), doc.root(), alt, err))
      return DecodeError{std::move(err), std::nullopt};
  }
  if (trailing) {
    c.ops[static_cast<std::size_t>(i)]->destroy(alt);
    return DecodeError{"trailing characters", trailing};
  }
  index = static_cast<std::size_t>(i);
  out = alt;
  return std::nullopt;
}

void drop_value_omitted(std::size_t n, const std::string_view* keys, const unsigned* flags, MemberList& out,
                        std::size_t start) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned f = flags[i] & (ValueOmitWhenAbsent | ValueOmitWhenFalse);
    if (f == 0) continue;
    for (std::size_t k = start; k < out.size(); ++k) {
      if (out[k].first != keys[i]) continue;
      const boost::json::value& v = out[k].second;
      const bool drop = ((f & ValueOmitWhenAbsent) && v.is_null()) || ((f & ValueOmitWhenFalse) && v.is_bool() && !v.get_bool());
      if (drop) out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
}

// ---- the event payload's records ------------------------------------------------------------

void payload_record(std::size_t n, const std::string_view* keys, const unsigned* flags, const MemberAtFn* members,
                    const PayloadFn* writers, const std::size_t* order, const void* v, std::string& out, bool& first,
                    bool null_when_omitted, std::string_view tag_key, std::string_view tag) {
  bool tag_done = tag_key.empty();
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t i = order[j];
    if (!tag_done && tag_key < keys[i]) {
      payload_key(tag_key, first, out);
      append_json_string(out, tag);
      tag_done = true;
    }
    writers[i](members[i](v), keys[i], flags[i], out, first, null_when_omitted);
  }
  if (!tag_done) {
    payload_key(tag_key, first, out);
    append_json_string(out, tag);
  }
}

void payload_edited(std::size_t n, const std::string_view* keys, const unsigned* flags, const MemberAtFn* members,
                    const PayloadFn* writers, const std::size_t* order, const void* v, std::string& out,
                    const PayloadEdit& edit) {
  const auto field = [&](std::string_view key) {
    std::size_t i = 0;
    while (i < n && keys[i] != key) ++i;
    return i;
  };
  const auto write_field = [&](std::size_t i, std::string_view key, bool& first) {
    writers[i](members[i](v), key, flags[i], out, first, true);
  };
  if (!edit.alone.empty()) {
    const std::size_t i = field(edit.alone);
    if (i == n) {
      out.append("null", 4);
      return;
    }
    // Written as an object's first member, then its key and colon taken off again.
    const std::size_t at = out.size();
    bool first = true;
    write_field(i, keys[i], first);
    std::string key_text;
    append_json_string(key_text, keys[i]);
    out.erase(at, key_text.size() + 1);
    return;
  }
  // The members that are not written under their own key, in the order of their keys.
  struct Extra {
    std::string_view key;
    std::size_t field;  // n: the added text
  };
  Extra extras[2];
  std::size_t count = 0;
  const std::size_t renamed = edit.renamed.empty() ? n : field(edit.renamed);
  if (renamed < n) extras[count++] = {edit.renamed_to, renamed};
  if (!edit.added.empty()) extras[count++] = {edit.added, n};
  if (count == 2 && extras[1].key < extras[0].key) std::swap(extras[0], extras[1]);
  bool first = true;
  std::size_t next = 0;
  const auto write_extras_before = [&](const std::string_view* bound) {
    for (; next < count && (!bound || extras[next].key < *bound); ++next) {
      if (extras[next].field < n) {
        write_field(extras[next].field, extras[next].key, first);
      } else {
        payload_key(extras[next].key, first, out);
        append_json_string(out, edit.added_text);
      }
    }
  };
  out.push_back('{');
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t i = order[j];
    if (i == renamed) continue;
    bool replaced = false;
    for (std::size_t k = 0; k < count; ++k) replaced = replaced || extras[k].key == keys[i];
    if (replaced) continue;
    write_extras_before(&keys[i]);
    write_field(i, keys[i], first);
  }
  write_extras_before(nullptr);
  out.push_back('}');
}

// ---- the event payload's numbers and free-form values ---------------------------------------

void append_payload_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null", 4);
    return;
  }
  // The text the message writer gives the same number (12 as 12.0), not the value
  // serializer's exponent form.
  append_float_json(out, d);
}

void append_payload_json(std::string& out, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: out.append("null", 4); return;
    case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); return;
    case boost::json::kind::int64: out.append(std::to_string(v.get_int64())); return;
    case boost::json::kind::uint64: out.append(std::to_string(v.get_uint64())); return;
    case boost::json::kind::double_: out.append(boost::json::serialize(v)); return;
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      append_json_string(out, {s.data(), s.size()});
      return;
    }
    case boost::json::kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& x : v.get_array()) {
        if (!first) out.push_back(',');
        first = false;
        append_payload_json(out, x);
      }
      out.push_back(']');
      return;
    }
    case boost::json::kind::object: {
      std::vector<const boost::json::key_value_pair*> members;
      members.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) members.push_back(&kv);
      std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
      out.push_back('{');
      bool first = true;
      for (const auto* kv : members) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, {kv->key().data(), kv->key().size()});
        out.push_back(':');
        append_payload_json(out, kv->value());
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace marnox::protocol::detail
