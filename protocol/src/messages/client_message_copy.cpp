// The copying members of ClientMessage, apart from the catalogue's code: with hundreds of
// alternatives each of them is a large instantiation of std::variant.
#include <utility>

#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::protocol {

ClientMessage::ClientMessage() = default;
ClientMessage::ClientMessage(const ClientMessage&) = default;
// Copy, then move: std::variant's own copy assignment builds a temporary variant through
// its converting constructor for every alternative, which costs gigabytes to compile.
ClientMessage& ClientMessage::operator=(const ClientMessage& other) {
  ClientMessage copy(other);
  return *this = std::move(copy);
}

}  // namespace marnox::protocol
