#pragma once
// How the simulated node's domains read the requests they take and stamp their answers.
// A request's members are read leniently: one that is missing, null or of the wrong type
// counts as missing, since the node must answer whatever a client under test sends.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "sim_locked.hpp"

namespace marnox::protocol::client {}

namespace marnox::testsupport::sim {

// What every domain's source names: `using namespace sim::names;` brings these in, and
// `using namespace sim;` these with the readers.
namespace names {
namespace json = boost::json;
namespace client = protocol::client;
namespace server = protocol::server;
using protocol::ServerMessage;
using protocol::Uuid;
}  // namespace names
using namespace names;

inline std::optional<std::string> str(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

inline std::optional<protocol::Uuid> uuid(const boost::json::object& o, std::string_view key) {
  auto s = str(o, key);
  if (!s) return std::nullopt;
  auto u = protocol::Uuid::parse(*s);
  if (!u) return std::nullopt;
  return *u;
}

// A count or size: an unsigned number, or a signed one that is not negative.
inline std::optional<std::uint64_t> number(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return std::nullopt;
  if (v->is_uint64()) return v->get_uint64();
  if (v->is_int64() && v->get_int64() >= 0) return static_cast<std::uint64_t>(v->get_int64());
  return std::nullopt;
}

// A member read as a record (or any type the codec reads).
template <class T>
std::optional<T> record(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  auto r = protocol::from_json_value<T>(*v);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Now, in whole milliseconds, as a node writes its times.
inline protocol::UtcTime now() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return protocol::UtcTime::from_unix_seconds(ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1000000);
}

// Whether `type` is one of a domain's request names.
template <std::size_t N>
bool one_of(const char* const (&types)[N], std::string_view type) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// A written message in the array form: its members' values in order ("type" is written first),
// each but the type through `element`.
template <class Element>
boost::json::array array_form(const boost::json::object& written, Element element) {
  boost::json::array a;
  for (const auto& member : written) a.push_back(member.key() == "type" ? member.value() : element(member.value()));
  return a;
}
inline boost::json::array array_form(const boost::json::object& written) {
  return array_form(written, [](const boost::json::value& v) { return v; });
}

// A record and the records in it in the array form, for the domains whose records always
// write every key, in declaration order: each object becomes the array of its values.
inline boost::json::value positional(const boost::json::value& v) {
  if (v.is_array()) {
    boost::json::array a;
    for (const auto& e : v.as_array()) a.push_back(positional(e));
    return a;
  }
  if (!v.is_object()) return v;
  boost::json::array a;
  for (const auto& m : v.as_object()) a.push_back(positional(m.value()));
  return a;
}

// A message as a domain writes it: as the codec does, or in the array form.
template <class Element>
std::string written(const protocol::ServerMessage& m, bool array, Element element) {
  std::string text = protocol::server_message_text(m);
  if (!array) return text;
  return boost::json::serialize(array_form(boost::json::parse(text).as_object(), element));
}
inline std::string written(const protocol::ServerMessage& m, bool array) {
  return written(m, array, [](const boost::json::value& v) { return v; });
}

// `to` as a copy of `from`, made and then moved in.
template <class T>
void assign_copy(T& to, const T& from) {
  to = T(from);
}

template <class M>
protocol::ServerMessage as_msg(M m) {
  return protocol::ServerMessage(std::move(m));
}

}  // namespace marnox::testsupport::sim
