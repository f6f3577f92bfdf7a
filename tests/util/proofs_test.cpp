#include "marnox/util/proofs.hpp"

#include <gtest/gtest.h>

#include <set>

namespace proofs = marnox::util::proofs;
namespace crypto = marnox::util::crypto;
using marnox::util::identity::Key;

namespace {

std::array<std::uint8_t, 32> run(std::uint8_t start) {
  std::array<std::uint8_t, 32> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(start + i);
  return a;
}

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

int failing_mac(std::span<const std::uint8_t>, std::span<const std::uint8_t>, std::uint8_t*) { return -1; }

bool lower_hex64(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// Expected tags were computed once with openssl dgst -sha256 -mac HMAC over the same bytes.
TEST(Proofs, FixedVectors) {
  const Key node = run(0x00);
  const auto nonce = run(0x20);
  const auto cn = run(0x40);
  const auto sn = run(0x60);
  std::array<std::uint8_t, 32> verifier;
  verifier.fill(0xaa);
  std::vector<std::uint8_t> long_key(100, 0x0b);
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {"identity", *proofs::identity_proof("tok-123", node, nonce),
       "79a40523398052b4c9a9a01511be9a6ca0434f3442eda38376ab09322ec82864"},
      {"pair client", *proofs::pair_client_proof(verifier, node, cn, sn),
       "55b5d52ebd402c4d67b1dbb387c62bd2abfae6a5972f9a296af8334cd3003e8a"},
      {"pair server", *proofs::pair_server_proof(verifier, node, cn, sn),
       "00729481d63ba47de95f90d138a076ec0910ef56f9ed4198986420cb4421ea6e"},
      {"key over one block", *proofs::tag(long_key, "x", {}),
       "e76691d85139302713294edd23ff955dae8ba6c506156b81495d6384c7160156"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Proofs, EverySingleByteChangeChangesTheTag) {
  const Key node = run(0x00);
  const auto nonce = run(0x20);
  std::string token = "tok-123";
  const std::string base = *proofs::tag(bytes(token), proofs::kIdentityLabel, {node, nonce});
  EXPECT_EQ(base, *proofs::identity_proof(token, node, nonce));
  EXPECT_TRUE(lower_hex64(base));

  std::set<std::string> seen{base};
  auto expect_new = [&](const std::string& t, const char* what) {
    EXPECT_TRUE(lower_hex64(t)) << what;
    EXPECT_TRUE(seen.insert(t).second) << what;
  };
  std::string token2 = token;
  token2[0] ^= 1;
  expect_new(*proofs::identity_proof(token2, node, nonce), "key");
  std::string label(proofs::kIdentityLabel);
  label[3] ^= 1;
  expect_new(*proofs::tag(bytes(token), label, {node, nonce}), "label");
  // Moving the separator: the label's last byte into the zero byte's place.
  expect_new(*proofs::tag(bytes(token), proofs::kIdentityLabel.substr(0, 23),
                         {bytes(proofs::kIdentityLabel.substr(23)), node, nonce}),
             "separator");
  Key node2 = node;
  node2[31] ^= 0x80;
  expect_new(*proofs::identity_proof(token, node2, nonce), "node key");
  auto nonce2 = nonce;
  nonce2[0] ^= 1;
  expect_new(*proofs::identity_proof(token, node, nonce2), "nonce");
  expect_new(*proofs::identity_proof(std::string(500, 'k'), node, nonce), "long token");
  expect_new(*proofs::identity_proof("", node, nonce), "empty token");
}

// A MAC that fails gives no tag at all, so nothing can be compared with it (a tag of
// zeros would match a peer that sends 64 zero digits).
TEST(Proofs, FailedMacGivesNoTag) {
  const auto previous = proofs::replace_mac_function(&failing_mac);
  std::array<std::uint8_t, 32> verifier = run(7);
  const std::pair<const char*, marnox::Expected<std::string>> cases[] = {
      {"identity", proofs::identity_proof("tok", run(0), run(1))},
      {"pair client", proofs::pair_client_proof(verifier, run(0), run(1), run(2))},
      {"pair server", proofs::pair_server_proof(verifier, run(0), run(1), run(2))},
      {"tag", proofs::tag(bytes("k"), "x", {})},
  };
  proofs::replace_mac_function(previous);
  for (const auto& [name, got] : cases) {
    ASSERT_FALSE(got) << name << ": " << *got;
    EXPECT_TRUE(got.error().starts_with("HMAC-SHA-256 failed: ")) << name << ": " << got.error();
  }
  EXPECT_TRUE(proofs::identity_proof("tok", run(0), run(1)));
}

TEST(Proofs, PairingProofsDifferByDirection) {
  std::array<std::uint8_t, 32> verifier = run(7);
  auto c = *proofs::pair_client_proof(verifier, run(0), run(1), run(2));
  auto s = *proofs::pair_server_proof(verifier, run(0), run(1), run(2));
  EXPECT_NE(c, s);
  // Swapping the nonces must not give the same proof.
  EXPECT_NE(c, *proofs::pair_client_proof(verifier, run(0), run(2), run(1)));
}

TEST(Nonce, RandomHexAndParse) {
  auto a = proofs::random_nonce();
  auto b = proofs::random_nonce();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  auto text = proofs::nonce_hex(*a);
  EXPECT_TRUE(lower_hex64(text));
  auto back = proofs::parse_nonce_hex(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *a);

  std::string upper = std::string(63, '0') + "A";
  const std::string bad[] = {std::string(63, 'a'), std::string(65, 'a'), upper,
                             "0x" + std::string(62, '0'), " " + std::string(63, '0'), ""};
  for (const auto& t : bad) {
    auto r = proofs::parse_nonce_hex(t);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.error(), "nonce must be 64 lowercase hex characters");
  }
}

TEST(ValidateToken, ConstantTimeComparisonRules) {
  const std::string proof = *proofs::identity_proof("t", run(0), run(1));
  std::string upper = proof;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string last_changed = proof;
  last_changed.back() = last_changed.back() == '0' ? '1' : '0';
  struct Case {
    std::string received;
    std::string expected;
    bool match;
  };
  const Case cases[] = {
      {proof, proof, true},
      {"", "", false},
      {"a", "", false},
      {"", "a", false},
      {proof.substr(0, 63), proof, false},
      {proof + "0", proof, false},
      {upper, proof, upper == proof},
      {last_changed, proof, false},
      {std::string("\0", 1), std::string("\0", 1), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crypto::validate_token(bytes(c.received), bytes(c.expected)), c.match)
        << c.received << " vs " << c.expected;
    EXPECT_EQ(proofs::tags_match(c.received, c.expected), c.match);
  }
}
