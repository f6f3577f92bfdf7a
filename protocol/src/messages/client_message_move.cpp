// The moving and destroying members of ClientMessage, apart from the catalogue's code: with
// hundreds of alternatives each of them is a large instantiation of std::variant.
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::protocol {

ClientMessage::ClientMessage(ClientMessage&&) noexcept = default;
ClientMessage& ClientMessage::operator=(ClientMessage&&) noexcept = default;
ClientMessage::~ClientMessage() = default;

}  // namespace marnox::protocol
