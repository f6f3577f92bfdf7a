// The copying members of ServerMessage, apart from the catalogue's code: with hundreds of
// alternatives each of them is a large instantiation of std::variant.
#include <utility>

#include "marnox/protocol/messages/server_message.hpp"

namespace marnox::protocol {

ServerMessage::ServerMessage() = default;
ServerMessage::ServerMessage(const ServerMessage&) = default;
// Copy, then move: std::variant's own copy assignment builds a temporary variant through
// its converting constructor for every alternative, which costs gigabytes to compile.
ServerMessage& ServerMessage::operator=(const ServerMessage& other) {
  ServerMessage copy(other);
  return *this = std::move(copy);
}

}  // namespace marnox::protocol
