// The moving and destroying members of ServerMessage, apart from the catalogue's code: with
// hundreds of alternatives each of them is a large instantiation of std::variant.
#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {

ServerMessage::ServerMessage(ServerMessage&&) noexcept = default;
ServerMessage& ServerMessage::operator=(ServerMessage&&) noexcept = default;
ServerMessage::~ServerMessage() = default;

}  // namespace marnox::protocol
