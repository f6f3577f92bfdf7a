#pragma once
// The catalogue's operations for one alternative, and the event payload writer. Included
// only by the domain units, each of which defines the rows of its own records:
//   MARNOX_CLIENT_MESSAGE(client::Connect)
//   MARNOX_SERVER_MESSAGE(server::AuthResult)
//   MARNOX_SERVER_MESSAGE_NULL_UNITS(server::GithubSnapshot)   (unit values: null only)
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/messages/catalogue.hpp"

namespace marnox::protocol::detail {

// ---- the event payload --------------------------------------------------------------------
// The same content as to_json_value, written straight to text: object members in byte
// order of their keys at every level, numbers and strings as boost::json writes them.

void append_payload_double(std::string& out, double d);
void append_payload_json(std::string& out, const boost::json::value& v);

template <class M>
void payload_value(const M& m, std::string& out);

inline void payload_key(std::string_view key, bool& first, std::string& out) {
  if (!first) out.push_back(',');
  first = false;
  append_json_string(out, key);
  out.push_back(':');
}

// The member at `p` as the value form writes it; false when the value form leaves it out.
template <class M>
bool payload_member(const void* p, std::string_view key, unsigned flags, std::string& out, bool& first,
                    bool null_when_omitted) {
  const M& m = *static_cast<const M*>(p);
  bool omitted = false;
  if constexpr (is_optional<M>::value) {
    if (!m) {
      if (flags & OmitWhenAbsent) omitted = true;
      else {
        payload_key(key, first, out);
        out.append("null", 4);
        return true;
      }
    } else if ((flags & OmitWhenEmpty) && is_empty_value(*m)) {
      omitted = true;
    } else {
      payload_key(key, first, out);
      payload_value(*m, out);
      return true;
    }
  } else if constexpr (is_three_state<M>::value) {
    using S = typename M::State;
    if (m.state == S::Keep) omitted = true;
    else {
      payload_key(key, first, out);
      if (m.state == S::Clear) out.append("null", 4);
      else payload_value(m.value, out);
      return true;
    }
  } else {
    if ((flags & OmitWhenEmpty) && is_empty_value(m)) omitted = true;
    else {
      payload_key(key, first, out);
      payload_value(m, out);
      return true;
    }
  }
  if (omitted && null_when_omitted) {
    payload_key(key, first, out);
    out.append("null", 4);
    return true;
  }
  return false;
}

using PayloadFn = bool (*)(const void*, std::string_view, unsigned, std::string&, bool&, bool);

// The members of the record at `v` in the order `order` gives (the byte order of their
// keys); `tag` (when `tag_key` is not empty) is merged in at its place. In catalogue.cpp.
void payload_record(std::size_t n, const std::string_view* keys, const unsigned* flags, const MemberAtFn* members,
                    const PayloadFn* writers, const std::size_t* order, const void* v, std::string& out, bool& first,
                    bool null_when_omitted, std::string_view tag_key, std::string_view tag);

// The same for a route's edited payload at the top level of a message (server_message.hpp):
// the object's braces included, or the one member's value alone. In catalogue.cpp.
void payload_edited(std::size_t n, const std::string_view* keys, const unsigned* flags, const MemberAtFn* members,
                    const PayloadFn* writers, const std::size_t* order, const void* v, std::string& out,
                    const PayloadEdit& edit);

template <class T>
struct PayloadOrder {
  static constexpr std::size_t N = RecordOps<T>::N;
  // Field indexes in byte order of their keys.
  static constexpr std::array<std::size_t, N> order = [] {
    std::array<std::size_t, N> idx{};
    for (std::size_t i = 0; i < N; ++i) idx[i] = i;
    for (std::size_t i = 1; i < N; ++i)
      for (std::size_t j = i; j > 0 && RecordOps<T>::keys[idx[j]] < RecordOps<T>::keys[idx[j - 1]]; --j) {
        const std::size_t t = idx[j];
        idx[j] = idx[j - 1];
        idx[j - 1] = t;
      }
    return idx;
  }();
  template <class... F>
  static constexpr std::array<PayloadFn, N> writers_of(std::tuple<F...>*) {
    return {&payload_member<typename F::member_type>...};
  }
  static constexpr std::array<PayloadFn, N> writers = writers_of(static_cast<typename RecordOps<T>::Fields*>(nullptr));
};

template <class T>
void payload_members(const T& v, std::string& out, bool& first, bool null_when_omitted, std::string_view tag_key = {},
                     std::string_view tag = {}) {
  using R = RecordOps<T>;
  payload_record(R::N, R::keys.data(), R::flags.data(), R::members.data(), PayloadOrder<T>::writers.data(),
                 PayloadOrder<T>::order.data(), &v, out, first, null_when_omitted, tag_key, tag);
}

template <class T>
struct PayloadTagged {
  using V = variant_base_t<T>;
  template <class A>
  static void alt(const T& v, std::string& out, std::size_t i) {
    bool first = true;
    payload_members<A>(*std::get_if<A>(&as_variant(v)), out, first, false, desc_of<T>.tag_key, desc_of<T>.alts[i].tag);
  }
  template <class... A>
  static void write(const T& v, std::string& out, std::variant<A...>*) {
    const std::size_t i = as_variant(v).index();
    std::size_t k = 0;
    ((k++ == i ? alt<A>(v, out, i) : void()), ...);
  }
};

// A text that `write` puts at the pointer it is given (at most N characters, returning its
// end), appended between quotes without a string of its own: ids and times need no escapes.
template <std::size_t N, class Write>
void append_quoted(std::string& out, Write write) {
  char text[N + 2];
  text[0] = '"';
  char* end = write(text + 1);
  *end++ = '"';
  out.append(text, static_cast<std::size_t>(end - text));
}

template <class M>
void payload_value(const M& m, std::string& out) {
  if constexpr (std::is_same_v<M, std::string>) append_json_string(out, m);
  else if constexpr (std::is_same_v<M, bool>) out.append(m ? "true" : "false");
  else if constexpr (is_unsigned_int<M>() || is_signed_int<M>()) {
    char text[24];
    out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, m).ptr - text));
  } else if constexpr (std::is_same_v<M, double>) append_payload_double(out, m);
  else if constexpr (std::is_same_v<M, float>) append_payload_double(out, static_cast<double>(m));
  else if constexpr (std::is_same_v<M, Uuid>) append_quoted<Uuid::kTextSize>(out, [&](char* p) { return m.write_text(p); });
  else if constexpr (std::is_same_v<M, UtcTime>)
    append_quoted<UtcTime::kMaxTextSize>(out, [&](char* p) { return m.write_rfc3339(p); });
  else if constexpr (std::is_same_v<M, Base64Bytes>) {
    // Straight into the payload: a file's bytes are encoded without a second buffer.
    out.push_back('"');
    base64_field::append_encoded(m.bytes, out);
    out.push_back('"');
  } else if constexpr (std::is_same_v<M, JsonValue>) append_payload_json(out, m);
  else if constexpr (is_optional<M>::value) {
    if (m) payload_value(*m, out);
    else out.append("null", 4);
  } else if constexpr (is_three_state<M>::value) {
    if (m.state == M::State::Set) payload_value(m.value, out);
    else out.append("null", 4);
  } else if constexpr (is_vector<M>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& x : m) {
      if (!first) out.push_back(',');
      first = false;
      payload_value(x, out);
    }
    out.push_back(']');
  } else if constexpr (is_sorted_map<M>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, x] : m) {
      payload_key(k, first, out);
      payload_value(x, out);
    }
    out.push_back('}');
  } else if constexpr (is_uuid_map<M>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, x] : m) {
      payload_key(k.to_string(), first, out);
      payload_value(x, out);
    }
    out.push_back('}');
  } else if constexpr (is_hash_map<M>::value) {
    std::vector<const typename M::value_type*> members;
    members.reserve(m.size());
    for (const auto& kv : m) members.push_back(&kv);
    std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
    out.push_back('{');
    bool first = true;
    for (const auto* kv : members) {
      payload_key(kv->first, first, out);
      payload_value(kv->second, out);
    }
    out.push_back('}');
  } else if constexpr (is_record<M>()) {
    out.push_back('{');
    bool first = true;
    payload_members(m, out, first, false);
    out.push_back('}');
  } else if constexpr (is_tagged<M>()) {
    out.push_back('{');
    PayloadTagged<M>::write(m, out, static_cast<variant_base_t<M>*>(nullptr));
    out.push_back('}');
  } else if constexpr (is_unit_enum<M>()) {
    const auto* u = UnitOps<M>::find(m);
    append_json_string(out, u ? u->wire : std::string_view{});
  } else {
    static_assert(sizeof(M) == 0, "no payload form for this field type");
  }
}

// The payload functions of the common member types, defined in catalogue.cpp.
#define MARNOX_PAYLOAD_FNS(Prefix, M)                                                                        \
  Prefix template bool payload_member<M>(const void*, std::string_view, unsigned, std::string&, bool&, bool); \
  Prefix template void payload_value<M>(const M&, std::string&);
#define MARNOX_PAYLOAD_FNS_EXTERN(M) MARNOX_PAYLOAD_FNS(extern, M)
MARNOX_COMMON_MEMBER_TYPES(MARNOX_PAYLOAD_FNS_EXTERN)
#undef MARNOX_PAYLOAD_FNS_EXTERN

// ---- one row of operations ------------------------------------------------------------------

template <class T>
void* make_alternative() {
  return new T();
}
template <class T>
void* clone_alternative(const void* p) {
  return new T(*static_cast<const T*>(p));
}
template <class T>
void destroy_alternative(void* p) noexcept {
  delete static_cast<T*>(p);
}
template <class T>
bool equal_alternatives(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}
template <class T>
void write_alternative(const void* p, JsonWriter& w) {
  Codec<T>::write_members(*static_cast<const T*>(p), w);
}
template <class T>
void debug_alternative(const void* p, std::string& out) {
  Codec<T>::debug(*static_cast<const T*>(p), out);
}
// The node messages of a domain whose unit values take null alone in their one-key object
// form, where other domains' messages also take `{}`: their rows are written with
// MARNOX_SERVER_MESSAGE_NULL_UNITS.
template <class T>
inline constexpr bool kUnitsTakeNullOnly = false;

template <class T>
bool read_alternative(const Value& content, void* p, std::string& err, std::string_view enum_name) {
  std::optional<NullOnlyUnits> null_only;
  if constexpr (kUnitsTakeNullOnly<T>) null_only.emplace();
  if constexpr (RecordOps<T>::N == 0) {
    if (content.kind() == Value::Kind::Array && !content.as_array().empty()) {
      err = invalid_length(content.as_array().size(), elements_text(0, true));
      return false;
    }
    return true;
  } else {
    return Codec<T>::read_variant(content, *static_cast<T*>(p), err, enum_name);
  }
}
// Drops from the members collected from `start` on those that the flags of the fields
// (`keys`, `flags`: `n` of them) leave out of the value form when absent or false. In
// catalogue.cpp.
void drop_value_omitted(std::size_t n, const std::string_view* keys, const unsigned* flags, MemberList& out,
                        std::size_t start);

template <class T>
void collect_value_alternative(const void* p, MemberList& out) {
  const std::size_t start = out.size();
  Codec<T>::collect_members(*static_cast<const T*>(p), out);
  using R = RecordOps<T>;
  drop_value_omitted(R::N, R::keys.data(), R::flags.data(), out, start);
}

template <class T>
void payload_alternative(const void* p, std::string& out, const PayloadEdit* edit) {
  if (edit) {
    using R = RecordOps<T>;
    payload_edited(R::N, R::keys.data(), R::flags.data(), R::members.data(), PayloadOrder<T>::writers.data(),
                   PayloadOrder<T>::order.data(), p, out, *edit);
    return;
  }
  out.push_back('{');
  bool first = true;
  payload_members(*static_cast<const T*>(p), out, first, true);
  out.push_back('}');
}

template <class T>
const AlternativeOps ClientAlternative<T>::ops = {
    &make_alternative<T>, &clone_alternative<T>, &destroy_alternative<T>, &equal_alternatives<T>,
    &write_alternative<T>, &debug_alternative<T>, nullptr, nullptr, nullptr, nullptr,
};

template <class T>
const AlternativeOps ServerAlternative<T>::ops = {
    &make_alternative<T>,  &clone_alternative<T>, &destroy_alternative<T>,   &equal_alternatives<T>,
    &write_alternative<T>, &debug_alternative<T>, &read_alternative<T>,      &collect_members_of<T>,
    &collect_value_alternative<T>, &payload_alternative<T>,
};

}  // namespace marnox::protocol::detail

// A row defines the message's codec too, which the catalogue's header declares.
#define MARNOX_CLIENT_MESSAGE(Type) \
  MARNOX_CODEC_INSTANTIATE(Type)    \
  template struct ::marnox::protocol::detail::ClientAlternative<Type>;
#define MARNOX_SERVER_MESSAGE(Type) \
  MARNOX_CODEC_INSTANTIATE(Type)    \
  template struct ::marnox::protocol::detail::ServerAlternative<Type>;
// Inside namespace marnox::protocol, as the domain units write their rows.
#define MARNOX_SERVER_MESSAGE_NULL_UNITS(Type)                    \
  template <>                                                    \
  inline constexpr bool detail::kUnitsTakeNullOnly<Type> = true; \
  MARNOX_SERVER_MESSAGE(Type)
