#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marnox/util/pairing.hpp"

namespace pairing = marnox::util::pairing;
namespace client_auth = marnox::util::client_auth;

namespace {

const std::string kLength = "a pairing code has 20 characters (XXXXX-XXXXX-XXXXX-XXXXX)";
const std::string kSymbols = "a pairing code uses only 0-9 and A-Z without U";
const std::string kTooShort = "a custom pairing password needs at least 16 characters";
const std::string kTooLong = "a custom pairing password has at most 256 characters";

// Either the bytes a rule gives or its error text.
struct CodeCase {
  const char* name;
  std::string input;
  std::string want;  // the output, or the error when `fails`
  bool fails = false;
};

template <class R>
void check(const CodeCase& c, const R& got) {
  SCOPED_TRACE(c.name);
  if (c.fails) {
    ASSERT_FALSE(got) << "got " << *got;
    EXPECT_EQ(got.error(), c.want);
  } else {
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string hex(const auto& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace

TEST(PairingCode, Canonicalises) {
  const std::string canon = "ABCDE1GH1K0MNPQRSTVW";
  const std::vector<CodeCase> cases = {
      {"upper case without separators", "ABCDEIGHLK0MNPQRSTVW", canon},
      {"lower case with hyphens every five", "abcde-ighlk-omnpq-rstvw", canon},
      {"groups separated by spaces", "ABCDE IGHLK 0MNPQ RSTVW", canon},
      {"hyphens anywhere and repeated", "--A-B-CDEIGH--LK0MNPQRSTVW-", canon},
      {"tabs and line breaks", "ABCDE\tIGHLK\n0MNPQ\r\nRSTVW", canon},
      {"no-break and ideographic spaces", "ABCDE\u00A0IGHLK\u30000MNPQ\u2003RSTVW", canon},
      {"surrounding white space", "  \u2028ABCDEIGHLK0MNPQRSTVW\u0085 ", canon},
      {"I i L l become 1, O o become 0", "IiLlOo00001111111111", "11110000001111111111"},
      {"every alphabet symbol", "0123456789ABCDEFGHJK", "0123456789ABCDEFGHJK"},
      {"rest of the alphabet", "mnpqrstvwxyz01234567", "MNPQRSTVWXYZ01234567"},
      {"19 symbols", "ABCDEFGHJK012345678", kLength, true},
      {"21 symbols", "ABCDEFGHJK01234567890", kLength, true},
      {"empty", "", kLength, true},
      {"hyphens only", "-----", kLength, true},
      {"white space only", " \t ", kLength, true},
      {"upper U", "ABCDEFGHJKU123456789", kSymbols, true},
      {"lower u", "abcdefghjku123456789", kSymbols, true},
      {"underscore", "ABCDE_FGHJK0123456789", kSymbols, true},
      {"dot", "ABCDE.FGHJK012345678", kSymbols, true},
      {"plus", "ABCDE+FGHJK012345678", kSymbols, true},
      {"en dash is not a separator", "ABCDE\u2013FGHJK0123456789", kSymbols, true},
      {"fullwidth letter", "\uFF21BCDEFGHJK012345678", kSymbols, true},
      {"accented letter", "\u00C9BCDEFGHJK012345678", kSymbols, true},
      {"bad symbol wins over the length", "U", kSymbols, true},
      {"bytes that are not UTF-8", "ABCDE\xFF" "FGHJK012345678", kSymbols, true},
  };
  for (const auto& c : cases) check(c, pairing::canonical_code(c.input));
}

TEST(PairingCode, CustomPasswordRules) {
  const std::string sixteen = "abcdefghijklmnop";
  const std::string two_byte_16 = repeat("\u00E9", 16);  // 32 bytes, 16 characters
  const std::vector<CodeCase> cases = {
      {"exactly 16", sixteen, sixteen},
      {"15 with surrounding spaces", "  " + sixteen.substr(1) + "   ", kTooShort, true},
      {"16 after trimming white space of every kind",
       "\t\u3000 " + sixteen + "\u00A0\n", sixteen},
      {"inner spaces and case are kept", "  Correct Horse  Battery Staple  ",
       "Correct Horse  Battery Staple"},
      {"256 characters", repeat("x", 256), repeat("x", 256)},
      {"257 characters", repeat("x", 257), kTooLong, true},
      {"characters not bytes: 16 two-byte characters", two_byte_16, two_byte_16},
      {"15 two-byte characters", repeat("\u00E9", 15), kTooShort, true},
      {"256 four-byte characters", repeat("\U0001F511", 256), repeat("\U0001F511", 256)},
      {"257 three-byte characters", repeat("\u20AC", 257), kTooLong, true},
      {"empty", "", kTooShort, true},
      {"only white space", repeat(" ", 40), kTooShort, true},
      {"a pairing code taken as typed", "abcde-fghjk-01234-56789", "abcde-fghjk-01234-56789"},
  };
  for (const auto& c : cases) check(c, pairing::validate_custom_secret(c.input));
  EXPECT_EQ(pairing::validate_custom_secret(two_byte_16)->size(), 32u);
}

TEST(PairingCode, KindDecidesTheRuleNotTheText) {
  const std::string typed = "abcde-fghjk-01234-56789";
  EXPECT_EQ(*pairing::kdf_input(false, typed), "ABCDEFGHJK0123456789");
  EXPECT_EQ(*pairing::kdf_input(true, typed), typed);
  EXPECT_EQ(pairing::kdf_input(false, "plug in the cluster node").error(), kSymbols);
  EXPECT_EQ(pairing::kdf_input(true, "ABCDEFGHJK").error(), kTooShort);
}

TEST(PairingCode, ChallengeIterationBounds) {
  struct Row {
    std::uint32_t n;
    const char* error;  // nullptr: accepted
  } rows[] = {
      {0, "pairing challenge asks for 0 PBKDF2 iterations, below the required 600000"},
      {599999, "pairing challenge asks for 599999 PBKDF2 iterations, below the required 600000"},
      {600000, nullptr},
      {1000000, nullptr},
      {10000000, nullptr},
      {10000001,
       "pairing challenge asks for 10000001 PBKDF2 iterations, above the limit of 10000000"},
      {4294967295u,
       "pairing challenge asks for 4294967295 PBKDF2 iterations, above the limit of 10000000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    auto got = pairing::check_challenge_iterations(r.n);
    if (r.error == nullptr) {
      EXPECT_TRUE(got);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), r.error);
    }
  }
}

TEST(PairingCode, SaltText) {
  const std::string bad = "pairing salt must be 32 lowercase hex characters";
  const std::vector<CodeCase> cases = {
      {"lower-case digits", "00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
      {"first two digits are the first byte", "f0000000000000000000000000000001",
       "f0000000000000000000000000000001"},
      {"upper case", "00112233445566778899AABBCCDDEEFF", bad, true},
      {"one upper-case digit", "00112233445566778899aabbccddeefF", bad, true},
      {"30 digits", "00112233445566778899aabbccddee", bad, true},
      {"34 digits", "00112233445566778899aabbccddeeff00", bad, true},
      {"prefixed", "0x112233445566778899aabbccddeeff", bad, true},
      {"padded with a space", " 0112233445566778899aabbccddeeff", bad, true},
      {"not hex", "g0112233445566778899aabbccddeeff", bad, true},
      {"empty", "", bad, true},
  };
  for (const auto& c : cases) {
    auto got = client_auth::parse_salt(c.input);
    SCOPED_TRACE(c.name);
    if (c.fails) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.want);
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(hex(*got), c.want);
    }
  }
  EXPECT_EQ((*client_auth::parse_salt("f0000000000000000000000000000001"))[0], 0xF0);
}

TEST(PairingVerifier, MatchesIndependentPbkdf2) {
  // Expected values from python3 hashlib.pbkdf2_hmac("sha256", input, salt, n, 32).
  struct Row {
    std::string input;
    std::string salt_hex;
    std::uint32_t n;
    std::string verifier_hex;
  } rows[] = {
      {"ABCDEFGHJK0123456789", "000102030405060708090a0b0c0d0e0f", 600000,
       "9d56a2c0a7c77a80f0abbf36b36f23cf84398d583b5ddcf314451bd8942ebb68"},
      {"correct horse battery staple", "ffeeddccbbaa99887766554433221100", 1,
       "617620f7e59ec0741d0f078388ed75b6d7c60ffccea8a1acb6cb9ecec26ca605"},
      {"password", "73616c7473616c7473616c7473616c74", 2,
       "b3a65a254dd590fab9aacfabd5695a0bd79727d2899a6a519d26f13b52d8e6f4"},
      {repeat("\u00E9", 16), "00000000000000000000000000000000", 3,
       "16b469206eb594879e5dc0517269bcc6f967711c9ffa914569b6d1262a9bd6ed"},
      {"", "00000000000000000000000000000000", 1,
       "c8c2ef93624f53f746ad5664441f9e04f1dde6c84f8f0a06689d9f4ef61ec1bd"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.input + " / " + std::to_string(r.n));
    auto salt = client_auth::parse_salt(r.salt_hex);
    ASSERT_TRUE(salt);
    auto v = pairing::derive_verifier(r.input, *salt, r.n);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(hex(*v), r.verifier_hex);
  }
}

TEST(PairingVerifier, RefusesZeroIterations) {
  auto v = pairing::derive_verifier("ABCDEFGHJK0123456789", pairing::Salt{}, 0);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "PBKDF2 needs at least one iteration");
}
