#pragma once
// What the user is told about a pairing a node refused, and the names of the kinds of
// pairing secret. The wire and diagnostic forms of both enumerations live with the
// message catalogue; only the texts are decided here.
#include <string>
#include <string_view>

#include "marnox/protocol/messages/pairing.hpp"

namespace marnox::util::pairing {

// The sentence shown for a refused pairing (for example "the pairing code has expired").
std::string failure_text(const protocol::PairFailure& failure);

// True when the node asks for a custom password rather than a generated code.
constexpr bool is_custom(protocol::PairingKind kind) { return kind == protocol::PairingKind::Custom; }

}  // namespace marnox::util::pairing
