#include "marnox/protocol/messages/client_message.hpp"

#include "marnox/protocol/codec_impl.hpp"
#include "tags.hpp"

namespace marnox::protocol {

// Client messages are only ever written, so only the writer is compiled: instantiating
// the reader and the diagnostic text of all variants would multiply the build time of
// this file for code nothing calls.
template void Codec<ClientMessage>::write(const ClientMessage&, JsonWriter&);
template void Codec<ClientMessage>::write_members(const ClientMessage&, JsonWriter&);

Expected<std::string> encode_client_message(const ClientMessage& msg) {
  std::string out;
  out.reserve(128);
  append_json(msg, out);
  return out;
}

std::string_view client_message_tag(const ClientMessage& msg) {
  static constexpr auto tags = detail::tag_table<ClientMessage>();
  return tags[msg.index()];
}

}  // namespace marnox::protocol
