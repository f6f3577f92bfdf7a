#pragma once
// Every request the client sends to a node, in the node protocol's order: one JSON object
// per text frame, the tag under "type" first, then the fields in the order their records
// declare. Optional fields are written as null when absent unless they are marked
// OmitWhenAbsent (or OmitWhenEmpty for the two plugin maps, which read as empty when
// missing). The type of a field belongs
// to its message: `node_id` and `request_id` are text in some messages and UUIDs in
// others, and nothing converts between them.
//
// This header only joins the alternatives; their records live with their domain
// (marnox/protocol/<domain>.hpp), and the list of them, in order, is written by the build
// from protocol/domains/<domain>.cmake. A new request is a line in its domain's file and a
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

namespace marnox::protocol::client {
#define MARNOX_FORWARD_(Type, tag) struct Type;
MARNOX_CLIENT_MESSAGE_LIST(MARNOX_FORWARD_)
#undef MARNOX_FORWARD_
struct Unknown;
}  // namespace marnox::protocol::client

namespace marnox::protocol {

// Every request's codec is defined in its domain's unit beside its catalogue row
// (MARNOX_CLIENT_MESSAGE) and declared here: a unit that reads or writes one needs no domain's codec code.
#define MARNOX_EXTERN_(Type, tag) MARNOX_CODEC_EXTERN(client::Type)
MARNOX_CLIENT_MESSAGE_LIST(MARNOX_EXTERN_)
#undef MARNOX_EXTERN_
MARNOX_CODEC_EXTERN(client::Unknown)

#define MARNOX_ALTERNATIVE_(Type, tag) client::Type,
using ClientMessageAlternatives = TypeList<MARNOX_CLIENT_MESSAGE_LIST(MARNOX_ALTERNATIVE_) client::Unknown>;
#undef MARNOX_ALTERNATIVE_

#define MARNOX_TAG_(Type, tag) tag,
inline constexpr std::string_view kClientMessageTags[] = {MARNOX_CLIENT_MESSAGE_LIST(MARNOX_TAG_) "unknown"};
#undef MARNOX_TAG_

struct ClientMessage : ErasedMessage<ClientMessageAlternatives> {
  // Holds the first alternative, default-constructed.
  ClientMessage();
  // Construction from any alternative; the alternative's type must be complete here.
  template <class T>
    requires is_alternative<T>
  ClientMessage(T&& alternative)  // NOLINT(google-explicit-constructor)
      : ErasedMessage(index_of<T>, new std::remove_cvref_t<T>(std::forward<T>(alternative))) {}
  ClientMessage(const ClientMessage& other);
  ClientMessage(ClientMessage&& other) noexcept : ErasedMessage(other.index_, other.ptr_) { other.ptr_ = nullptr; }
  ClientMessage& operator=(const ClientMessage& other);
  ClientMessage& operator=(ClientMessage&& other) noexcept;
  ~ClientMessage();

  bool operator==(const ClientMessage& other) const;

  // Takes ownership of `alternative`, a `new`-allocated alternative number `index`.
  static ClientMessage adopt(std::size_t index, void* alternative) noexcept;
  // The operations of alternative number `index` (index < size).
  static const detail::AlternativeOps& ops(std::size_t index) noexcept;

 private:
  struct Adopt {};
  ClientMessage(Adopt, std::size_t index, void* alternative) noexcept : ErasedMessage(index, alternative) {}
};

// The wire tag of an alternative, as a constant (route rows are keyed by type).
template <class T>
  requires ClientMessage::is_alternative<T>
constexpr std::string_view tag_of() {
  return kClientMessageTags[ClientMessage::index_of<T>];
}

template <>
struct Codec<ClientMessage> {
  static void write(const ClientMessage& v, JsonWriter& w);
  static void write_members(const ClientMessage& v, JsonWriter& w);
  static boost::json::value to_value(const ClientMessage& v);
  static void collect_members(const ClientMessage& v, MemberList& out);
  static bool read(const Value& v, ClientMessage& out, std::string& err);
  static bool read_variant(const Value& v, ClientMessage& out, std::string& err, std::string_view enum_name);
  static void debug(const ClientMessage& v, std::string& out);
  static std::string expecting();
};

// The message as one compact JSON text, the payload of one text frame. Writing a message
// does not fail; a send reports the error of this result unchanged should it ever occur.
Expected<std::string> encode_client_message(const ClientMessage& msg);

// The message's tag, the value of its "type" member.
inline std::string_view client_message_tag(const ClientMessage& msg) {
  return kClientMessageTags[msg.alternative_index()];
}


}  // namespace marnox::protocol
