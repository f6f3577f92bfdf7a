#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/util/pairing_kinds.hpp"

namespace protocol = marnox::protocol;
namespace pairing = marnox::util::pairing;

TEST(PairingKinds, EveryFailureHasItsText) {
  struct Row {
    protocol::PairFailure failure;
    std::string text;
  } rows[] = {
      {protocol::PairFailureNotEnabled{}, "pairing is not enabled on this node"},
      {protocol::PairFailureWeak{},
       "the node's pairing secret is too weak and must be reset on the node"},
      {protocol::PairFailureExpired{}, "the pairing code has expired"},
      {protocol::PairFailureLocked{1767225600123},
       "pairing is locked after too many wrong attempts (until unix ms 1767225600123); setting a "
       "new pairing code on the node clears the lock"},
      {protocol::PairFailureLocked{-5},
       "pairing is locked after too many wrong attempts (until unix ms -5); setting a new pairing "
       "code on the node clears the lock"},
      {protocol::PairFailureInvalidProof{}, "wrong pairing code or password"},
      {protocol::PairFailureMalformed{}, "the node rejected the pairing request as malformed"},
  };
  for (const auto& r : rows) EXPECT_EQ(pairing::failure_text(r.failure), r.text);
}

TEST(PairingKinds, FailuresOnTheWire) {
  struct Row {
    const char* json;
    const char* text;  // the failure's text, or nullptr when the object is refused
  } rows[] = {
      {R"({"kind":"expired"})", "the pairing code has expired"},
      {R"({"kind":"weak","extra":1})",
       "the node's pairing secret is too weak and must be reset on the node"},
      {R"({"until_ms":42,"kind":"locked"})",
       "pairing is locked after too many wrong attempts (until unix ms 42); setting a new pairing "
       "code on the node clears the lock"},
      {R"({"kind":"invalid_proof"})", "wrong pairing code or password"},
      {R"({"kind":"locked"})", nullptr},
      {R"({"kind":"locked","until_ms":1.5})", nullptr},
      {R"({"kind":"locked","until_ms":9223372036854775808})", nullptr},
      {R"({"kind":"Locked","until_ms":1})", nullptr},
      {R"({"until_ms":1})", nullptr},
      {R"({"kind":"revoked"})", nullptr},
      {R"("expired")", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    auto got = protocol::from_json<protocol::PairFailure>(r.json);
    if (r.text == nullptr) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got) << got.error().what();
      EXPECT_EQ(pairing::failure_text(*got), r.text);
    }
  }
  EXPECT_EQ(protocol::to_json(protocol::PairFailure(protocol::PairFailureExpired{})),
            R"({"kind":"expired"})");
  EXPECT_EQ(protocol::to_json(protocol::PairFailure(protocol::PairFailureLocked{7})),
            R"({"kind":"locked","until_ms":7})");
}

TEST(PairingKinds, KindsOnTheWire) {
  struct Row {
    const char* json;
    bool ok;
    bool custom;
  } rows[] = {
      {R"("generated")", true, false}, {R"("custom")", true, true},
      {R"({"custom":null})", true, true}, {R"("Generated")", false, false},
      {R"("CUSTOM")", false, false},    {R"(1)", false, false},
      {R"({})", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.json);
    auto got = protocol::from_json<protocol::PairingKind>(r.json);
    ASSERT_EQ(static_cast<bool>(got), r.ok);
    if (r.ok) {
      EXPECT_EQ(pairing::is_custom(*got), r.custom);
    }
  }
  EXPECT_EQ(protocol::to_json(protocol::PairingKind::Custom), R"("custom")");
}
