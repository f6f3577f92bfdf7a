#pragma once
// Every message a node sends to the client, in the node protocol's order. Read with
// decode_server_message: the tag may stand anywhere in the object, an unknown tag gives
// `server::Unknown`, an array whose first element is the tag is read by position. Optional
// members may be missing or null; members marked DefaultWhenMissing take their default
// when missing. Written back (for the user interface), fields follow the declaration
// order and the omission marks of their records.
//
// This header only joins the alternatives; their records live with their domain
// (marnox/protocol/<domain>.hpp), and a file that looks inside a message includes the
// domain's header. The list of them, in order, is written by the build from
// protocol/domains/<domain>.cmake: a new message is a line in its domain's file and a
// record in its domain's header.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/json/fwd.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/protocol/messages/access.hpp"
#include "marnox/protocol/messages/catalogue.hpp"
#include "marnox/protocol/messages/fwd.hpp"
#include "marnox/protocol/messages/message_lists.hpp"

namespace marnox::protocol::server {
#define MARNOX_FORWARD_(Type, tag) struct Type;
MARNOX_SERVER_MESSAGE_LIST(MARNOX_FORWARD_)
#undef MARNOX_FORWARD_
struct Unknown;
}  // namespace marnox::protocol::server

namespace marnox::protocol {

class TreeMemory;

// Every node message's codec is defined in its domain's unit beside its catalogue row
// (MARNOX_SERVER_MESSAGE) and declared here: a unit that reads or writes one needs no domain's codec code.
#define MARNOX_EXTERN_(Type, tag) MARNOX_CODEC_EXTERN(server::Type)
MARNOX_SERVER_MESSAGE_LIST(MARNOX_EXTERN_)
#undef MARNOX_EXTERN_
MARNOX_CODEC_EXTERN(server::Unknown)

#define MARNOX_ALTERNATIVE_(Type, tag) server::Type,
using ServerMessageAlternatives = TypeList<MARNOX_SERVER_MESSAGE_LIST(MARNOX_ALTERNATIVE_) server::Unknown>;
#undef MARNOX_ALTERNATIVE_

#define MARNOX_TAG_(Type, tag) tag,
inline constexpr std::string_view kServerMessageTags[] = {MARNOX_SERVER_MESSAGE_LIST(MARNOX_TAG_) "unknown"};
#undef MARNOX_TAG_

struct ServerMessage : ErasedMessage<ServerMessageAlternatives> {
  // Holds the first alternative, default-constructed.
  ServerMessage();
  // Construction from any alternative; the alternative's type must be complete here.
  template <class T>
    requires is_alternative<T>
  ServerMessage(T&& alternative)  // NOLINT(google-explicit-constructor)
      : ErasedMessage(index_of<T>, new std::remove_cvref_t<T>(std::forward<T>(alternative))) {}
  ServerMessage(const ServerMessage& other);
  ServerMessage(ServerMessage&& other) noexcept : ErasedMessage(other.index_, other.ptr_) { other.ptr_ = nullptr; }
  ServerMessage& operator=(const ServerMessage& other);
  ServerMessage& operator=(ServerMessage&& other) noexcept;
  ~ServerMessage();

  bool operator==(const ServerMessage& other) const;

  // Takes ownership of `alternative`, a `new`-allocated alternative number `index`.
  static ServerMessage adopt(std::size_t index, void* alternative) noexcept;
  // The operations of alternative number `index` (index < size).
  static const detail::AlternativeOps& ops(std::size_t index) noexcept;

 private:
  struct Adopt {};
  ServerMessage(Adopt, std::size_t index, void* alternative) noexcept : ErasedMessage(index, alternative) {}
};

// The wire tag of an alternative, as a constant (route rows are keyed by type).
template <class T>
  requires ServerMessage::is_alternative<T>
constexpr std::string_view tag_of() {
  return kServerMessageTags[ServerMessage::index_of<T>];
}

template <>
struct Codec<ServerMessage> {
  static void write(const ServerMessage& v, JsonWriter& w);
  static void write_members(const ServerMessage& v, JsonWriter& w);
  static boost::json::value to_value(const ServerMessage& v);
  static void collect_members(const ServerMessage& v, MemberList& out);
  static bool read(const Value& v, ServerMessage& out, std::string& err);
  static bool read_variant(const Value& v, ServerMessage& out, std::string& err, std::string_view enum_name);
  static void debug(const ServerMessage& v, std::string& out);
  static std::string expecting();
};

// One JSON text from a node as one message. Pure; safe on any thread. Errors found while
// reading the text carry a position; errors in a variant's fields do not.
Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text);
// The same with the text's tree in `memory` (a link's reader, one message after another).
// The caller fits the memory to each item it reads (TreeMemory::fit), binary ones too.
Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text, TreeMemory& memory);

// Appends the message as compact JSON text: "type" first, then the fields in declaration
// order, with the omission marks of the record. Text written here decodes back to the
// same message.
Status<> write_server_message(const ServerMessage& msg, std::string& out);
std::string server_message_text(const ServerMessage& msg);

// The message as a JSON value, members sorted by key. Besides the members the text form
// leaves out, the value form leaves out the fields marked ValueOmitWhenAbsent when absent
// and ValueOmitWhenFalse when false; either form reads back into the same message.
boost::json::value server_message_to_value(const ServerMessage& msg);

// Appends the message as the payload of its standard event: every declared field, absent
// and omitted ones as null, keys in byte order at every level, no tag. One pass.
void write_event_payload(const ServerMessage& msg, std::string& out);

// How a route's payload differs from the standard one at its top level. Each part applies
// when its key is given; the payload is still written in one pass.
struct PayloadEdit {
  // The value of this member alone, in place of the object ("null" when the message has
  // no such field).
  std::string_view alone = {};
  // The member `renamed`, written under the key `renamed_to` at that key's place in the
  // order.
  std::string_view renamed = {};
  std::string_view renamed_to = {};
  // One more member, the text `added_text` under the key `added`, at its key's place.
  std::string_view added = {};
  std::string_view added_text = {};
};
// A field of the message whose key is `renamed_to` or `added` gives way to the edit's member.
void write_event_payload(const ServerMessage& msg, std::string& out, const PayloadEdit& edit);

// The message's tag, the value of its "type" member ("unknown" for the catch-all).
inline std::string_view server_message_tag(const ServerMessage& msg) {
  return kServerMessageTags[msg.alternative_index()];
}


}  // namespace marnox::protocol
