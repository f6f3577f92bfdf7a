#pragma once
// The two enumerations that the pairing exchange carries: which kind of secret a node asks
// for, and why a node refused a pairing. The user-facing texts of the failures belong to
// the pairing code; this header only fixes their wire and diagnostic forms.
#include <cstdint>
#include <variant>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

enum class PairingKind : std::uint8_t { Generated, Custom };
MARNOX_UNIT_ENUM(PairingKind, "PairingKind",
                 unit<PairingKind::Generated>(),
                 unit<PairingKind::Custom>());
MARNOX_CODEC_EXTERN(PairingKind)

struct PairFailureNotEnabled {
  bool operator==(const PairFailureNotEnabled&) const = default;
};
MARNOX_RECORD(PairFailureNotEnabled, "NotEnabled");

struct PairFailureWeak {
  bool operator==(const PairFailureWeak&) const = default;
};
MARNOX_RECORD(PairFailureWeak, "Weak");

struct PairFailureExpired {
  bool operator==(const PairFailureExpired&) const = default;
};
MARNOX_RECORD(PairFailureExpired, "Expired");

struct PairFailureLocked {
  std::int64_t until_ms{};  // milliseconds since the Unix epoch
  bool operator==(const PairFailureLocked&) const = default;
};
MARNOX_RECORD(PairFailureLocked, "Locked", field<&PairFailureLocked::until_ms>());

struct PairFailureInvalidProof {
  bool operator==(const PairFailureInvalidProof&) const = default;
};
MARNOX_RECORD(PairFailureInvalidProof, "InvalidProof");

struct PairFailureMalformed {
  bool operator==(const PairFailureMalformed&) const = default;
};
MARNOX_RECORD(PairFailureMalformed, "Malformed");

struct PairFailure : std::variant<PairFailureNotEnabled, PairFailureWeak, PairFailureExpired,
                                  PairFailureLocked, PairFailureInvalidProof, PairFailureMalformed> {
  using variant::variant;
};
MARNOX_TAGGED(PairFailure, "PairFailure", "kind",
              alt<PairFailureNotEnabled>("not_enabled"),
              alt<PairFailureWeak>("weak"),
              alt<PairFailureExpired>("expired"),
              alt<PairFailureLocked>("locked"),
              alt<PairFailureInvalidProof>("invalid_proof"),
              alt<PairFailureMalformed>("malformed"));
MARNOX_CODEC_EXTERN(PairFailure)

}  // namespace marnox::protocol

// These records' codecs are defined once, in messages/records.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_PAIRING_CODECS(X) \
  X(PairingKind)                 \
  X(PairFailure)                 \
  X(PairFailureNotEnabled)       \
  X(PairFailureWeak)             \
  X(PairFailureExpired)          \
  X(PairFailureLocked)           \
  X(PairFailureInvalidProof)     \
  X(PairFailureMalformed)
namespace marnox::protocol {
MARNOX_PAIRING_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
