#include "marnox/util/pairing_kinds.hpp"

#include <fmt/format.h>

namespace marnox::util::pairing {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string failure_text(const protocol::PairFailure& failure) {
  const protocol::PairFailure::variant& v = failure;
  return std::visit(
      Overloaded{
          [](const protocol::PairFailureNotEnabled&) {
            return std::string("pairing is not enabled on this node");
          },
          [](const protocol::PairFailureWeak&) {
            return std::string("the node's pairing secret is too weak and must be reset on the node");
          },
          [](const protocol::PairFailureExpired&) { return std::string("the pairing code has expired"); },
          [](const protocol::PairFailureLocked& l) {
            return fmt::format(
                "pairing is locked after too many wrong attempts (until unix ms {}); setting a new "
                "pairing code on the node clears the lock",
                l.until_ms);
          },
          [](const protocol::PairFailureInvalidProof&) {
            return std::string("wrong pairing code or password");
          },
          [](const protocol::PairFailureMalformed&) {
            return std::string("the node rejected the pairing request as malformed");
          },
      },
      v);
}

}  // namespace marnox::util::pairing
