#include "marnox/util/identity.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace identity = marnox::util::identity;
using identity::Key;

namespace {

Key counting_key() {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
  return k;
}

const std::string kCountingHex =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

}  // namespace

TEST(IdentityHex, RoundTripAndRejections) {
  EXPECT_EQ(identity::identity_hex(counting_key()), kCountingHex);
  auto back = identity::parse_identity_hex(kCountingHex);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, counting_key());

  std::string upper = kCountingHex;
  upper[21] = 'A';
  const std::string bad[] = {
      kCountingHex.substr(1),          kCountingHex + "0", upper, "0x" + kCountingHex.substr(2),
      " " + kCountingHex.substr(1),    std::string(64, 'g'), "",
  };
  for (const auto& text : bad) {
    auto r = identity::parse_hex32(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "expected 64 lowercase hex characters");
    auto id = identity::parse_identity_hex(text);
    ASSERT_FALSE(id) << text;
    EXPECT_EQ(id.error(), "identity must be 64 lowercase hex characters");
  }
}

TEST(Fingerprint, FirstEightBytesInGroups) {
  Key zero{};
  EXPECT_EQ(identity::fingerprint_of(zero), "0000-0000-0000-0000");
  Key k{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0xff};
  EXPECT_EQ(identity::fingerprint_of(k), "0a1b-2c3d-4e5f-6071");
  Key ff;
  ff.fill(0xff);
  EXPECT_EQ(identity::fingerprint_of(ff), "ffff-ffff-ffff-ffff");
}

TEST(ParsePin, StoredPinForms) {
  std::string upper = kCountingHex;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::optional<std::string> text;
    std::optional<Key> want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"  \t ", std::nullopt},
      {kCountingHex, counting_key()},
      {"  " + kCountingHex + "\n", counting_key()},
      {"\xE2\x80\x83" + kCountingHex, counting_key()},  // em space
      {upper, std::nullopt},
      {"0x" + kCountingHex, std::nullopt},
      {kCountingHex.substr(0, 63), std::nullopt},
      {kCountingHex.substr(0, 32) + "-" + kCountingHex.substr(32), std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> arg;
    if (c.text) arg = *c.text;
    EXPECT_EQ(identity::parse_pin(arg), c.want) << c.text.value_or("<none>");
  }
}

TEST(ServerPin, DebugFormsAndFromOptionalKey) {
  EXPECT_EQ(identity::debug_string(identity::AnyEd25519{}), "AnyEd25519");
  EXPECT_EQ(identity::debug_string(identity::Expect{counting_key()}),
            "Expect(" + kCountingHex + ")");
  EXPECT_EQ(identity::pin_from(std::nullopt), identity::ServerPin(identity::AnyEd25519{}));
  EXPECT_EQ(identity::pin_from(counting_key()),
            identity::ServerPin(identity::Expect{counting_key()}));
}

TEST(SeenKeySlot, SetOnceAndReportsDifferences) {
  identity::SeenKeySlot slot;
  EXPECT_FALSE(slot.get());
  Key a = counting_key();
  Key b{};
  EXPECT_EQ(slot.record(a), identity::SeenKeySlot::Record::Stored);
  EXPECT_EQ(slot.record(a), identity::SeenKeySlot::Record::Same);
  EXPECT_EQ(slot.record(b), identity::SeenKeySlot::Record::Different);
  EXPECT_EQ(slot.get(), a);
}

TEST(SeenKeySlot, ConcurrentRecordersAgreeOnOneKey) {
  identity::SeenKeySlot slot;
  std::vector<std::thread> threads;
  std::atomic<int> stored{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Key k{};
      k[0] = static_cast<std::uint8_t>(t);
      if (slot.record(k) == identity::SeenKeySlot::Record::Stored) ++stored;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(stored.load(), 1);
  EXPECT_TRUE(slot.get());
}

TEST(Spki, OnlyTheExactEd25519Encoding) {
  auto spki = identity::spki_of(counting_key());
  EXPECT_EQ(identity::key_from_spki(spki), counting_key());

  std::vector<std::uint8_t> longer(spki.begin(), spki.end());
  longer.push_back(0);
  std::vector<std::uint8_t> shorter(spki.begin(), spki.end() - 1);
  auto wrong_oid = spki;
  wrong_oid[8] = 0x71;  // 1.3.101.113 is Ed448
  auto wrong_len = spki;
  wrong_len[1] = 0x2b;
  EXPECT_FALSE(identity::key_from_spki(longer));
  EXPECT_FALSE(identity::key_from_spki(shorter));
  EXPECT_FALSE(identity::key_from_spki(wrong_oid));
  EXPECT_FALSE(identity::key_from_spki(wrong_len));
  EXPECT_FALSE(identity::key_from_spki({}));
}

TEST(IdentityTexts, MismatchAndChanged) {
  Key expected = counting_key();
  Key presented{};
  presented.fill(0xee);
  EXPECT_EQ(identity::identity_mismatch_text(expected, presented),
            "node identity changed: expected 0001-0203-0405-0607, the node presented "
            "eeee-eeee-eeee-eeee; the connection was refused before any credential was sent");
  EXPECT_EQ(identity::identity_changed_text("10.0.0.5:9178", expected, presented),
            "IDENTITY_CHANGED:" + kCountingHex + ":" + std::string(64, 'e') +
                ":10.0.0.5:9178 10.0.0.5:9178 now presents identity eeee-eeee-eeee-eeee "
                "instead of 0001-0203-0405-0607 and could not prove it knows this profile's "
                "token. Nothing was sent.");
}
