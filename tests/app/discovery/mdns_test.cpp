// The multicast DNS reader against packets written by hand: what each record becomes, and
// every hostile shape (bounds, compression loops, overlong names, wrong lengths) refused
// without reading past the packet; random damage to a good packet never crashes it.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/mdns.hpp"
#include "mdns_wire.hpp"

using namespace marnox::app::mdns;
using namespace std::chrono_literals;
namespace test = marnox::app::test;
using Clock = std::chrono::steady_clock;
using namespace marnox::testwire;

namespace {

const std::string kType = "_kolm._tcp.local.";

// A full answer: PTR, then SRV, TXT, A and AAAA in the additional section, the instance
// name written once and pointed at afterwards.
Bytes full_answer() {
  Bytes b = header(0x1234, true, 0, 1, 0, 4);
  const std::size_t ptr_owner = b.size();
  record(b, name(kType), PTR, name("Node One._kolm._tcp.local."), 4500, 1);
  // The PTR's rdata (the instance) starts after the owner and the 10 fixed bytes.
  const std::size_t instance_at = ptr_owner + name(kType).size() + 10;
  Bytes instance_ptr{static_cast<std::uint8_t>(0xC0 | (instance_at >> 8)), static_cast<std::uint8_t>(instance_at)};
  record(b, instance_ptr, SRV, srv_data(9178, "nas.local."));
  record(b, instance_ptr, TXT, txt_data({"node_id=abc", "", "flag", "=nokey", "Node_ID=second", "v=1=2"}));
  record(b, name("nas.local."), A, a_data("192.168.1.5"));
  record(b, name("nas.local."), AAAA, aaaa_data("fe80::1"));
  return b;
}

std::optional<Message> parse(const Bytes& b) { return parse_message(std::span<const std::uint8_t>(b.data(), b.size())); }

TEST(Mdns, ReadsEveryRecordOfAnAnswer) {
  auto m = parse(full_answer());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 0x1234);
  EXPECT_TRUE(m->response);
  ASSERT_EQ(m->records.size(), 5u);
  EXPECT_EQ(m->records[0].type, PTR);
  EXPECT_EQ(m->records[0].name, kType);
  EXPECT_EQ(m->records[0].target, "Node One._kolm._tcp.local.");
  EXPECT_EQ(m->records[0].ttl, 4500u);
  EXPECT_EQ(m->records[1].type, SRV);
  EXPECT_EQ(m->records[1].name, "Node One._kolm._tcp.local.");
  EXPECT_EQ(m->records[1].port, 9178);
  EXPECT_EQ(m->records[1].target, "nas.local.");
  EXPECT_EQ(m->records[2].txt, (std::vector<std::pair<std::string, std::string>>{
                                   {"node_id", "abc"}, {"flag", ""}, {"Node_ID", "second"}, {"v", "1=2"}}));
  EXPECT_EQ(m->records[3].address, "192.168.1.5");
  EXPECT_EQ(m->records[4].address, "fe80::1");
}

TEST(Mdns, NamesKeepTheirBytesSafely) {
  // A dot or a backslash inside a label is escaped; control bytes are written as \DDD.
  Bytes b = header(1, true, 0, 1);
  Bytes owner{3, 'a', '.', 'b', 2, '\\', 0x01, 5, 'l', 'o', 'c', 'a', 'l', 0};
  record(b, owner, A, a_data("10.0.0.1"));
  auto m = parse(b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->records[0].name, "a\\.b.\\\\\\001.local.");
  // The root name.
  Bytes r = header(1, true, 0, 1);
  record(r, Bytes{0}, A, a_data("10.0.0.1"));
  auto root = parse(r);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->records[0].name, ".");
}

TEST(Mdns, SkipsWhatItDoesNotRead) {
  Bytes b = header(7, true, 1, 3);
  append(b, name(kType));
  u16(b, PTR);
  u16(b, 1);
  record(b, name("x.local."), 47, Bytes{1, 2, 3});             // NSEC: not ours
  record(b, name("x.local."), A, a_data("10.0.0.2"), 120, 3);  // class CH
  record(b, name("x.local."), A, a_data("10.0.0.3"));
  auto m = parse(b);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->records.size(), 1u);
  EXPECT_EQ(m->records[0].address, "10.0.0.3");
}

TEST(Mdns, RefusesHostilePackets) {
  struct Case {
    const char* name;
    Bytes packet;
  };
  std::vector<Case> cases;
  auto with_owner = [](Bytes owner, std::uint16_t type = A, Bytes rdata = a_data("10.0.0.1")) {
    Bytes b = header(1, true, 0, 1);
    record(b, owner, type, rdata);
    return b;
  };
  cases.push_back({"short header", Bytes{0, 1, 0x84, 0, 0}});
  cases.push_back({"more records than bytes", header(1, true, 0, 3)});
  cases.push_back({"more questions than bytes", header(1, true, 2, 0)});
  cases.push_back({"pointer to itself", with_owner(Bytes{0xC0, 12})});
  cases.push_back({"pointer forward", with_owner(Bytes{0xC0, 40})});
  {
    // A label, then a pointer back to that label: every turn adds it again.
    Bytes b = header(1, true, 0, 1);
    append(b, Bytes{3, 'a', 'b', 'c', 0xC0, 12});
    u16(b, A);
    u16(b, 1);
    u32(b, 1);
    u16(b, 4);
    append(b, a_data("10.0.0.1"));
    cases.push_back({"compression loop", b});
  }
  {
    Bytes b = header(1, true, 0, 1);
    b.push_back(0xC0);  // a pointer cut in half at the end of the packet
    cases.push_back({"half a pointer", b});
  }
  cases.push_back({"extended label type", with_owner(Bytes{0x41, 'a', 0})});
  {
    Bytes longname;
    for (int i = 0; i < 5; ++i) {
      longname.push_back(60);
      longname.insert(longname.end(), 60, 'x');
    }
    longname.push_back(0);
    cases.push_back({"name over 255 bytes", with_owner(longname)});
  }
  cases.push_back({"label past the end", with_owner(Bytes{9, 'a', 'b'})});
  {
    Bytes b = header(1, true, 0, 1);
    append(b, name("x.local."));
    u16(b, A);
    u16(b, 1);
    u32(b, 1);
    u16(b, 200);  // rdata claimed longer than the packet
    append(b, a_data("10.0.0.1"));
    cases.push_back({"rdata past the end", b});
  }
  cases.push_back({"A of five bytes", with_owner(name("x.local."), A, Bytes{1, 2, 3, 4, 5})});
  cases.push_back({"AAAA of four bytes", with_owner(name("x.local."), AAAA, a_data("10.0.0.1"))});
  cases.push_back({"TXT string past its rdata", with_owner(name("x.local."), TXT, Bytes{5, 'a', 'b'})});
  cases.push_back({"SRV too short", with_owner(name("x.local."), SRV, Bytes{0, 0, 0, 0, 0x23})});
  {
    // A PTR whose target runs past the rdata it was given.
    Bytes d = name("a.b.local.");
    Bytes b = header(1, true, 0, 1);
    append(b, name(kType));
    u16(b, PTR);
    u16(b, 1);
    u32(b, 1);
    u16(b, 2);
    append(b, d);
    cases.push_back({"PTR target past its rdata", b});
  }
  for (const auto& c : cases) EXPECT_FALSE(parse(c.packet)) << c.name;
}

TEST(Mdns, RandomDamageNeverReadsOutOfBounds) {
  const Bytes good = full_answer();
  std::mt19937 rng(20261216);
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes b = good;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    // Copied into a buffer of exactly its size, so a read past it is a sanitizer report.
    std::vector<std::uint8_t> exact(b.begin(), b.end());
    if (auto m = parse_message(std::span<const std::uint8_t>(exact.data(), exact.size()))) {
      ++read;
      for (const auto& r : m->records) EXPECT_LE(r.name.size(), 4u * 255u);
    }
  }
  EXPECT_GT(read, 0);
}

TEST(Mdns, QueriesAndTheirRefusals) {
  auto q = build_query(0xBEEF, {{kType, PTR}, {"nas.local.", AAAA}});
  ASSERT_TRUE(q);
  Bytes expected = header(0xBEEF, false, 2, 0);
  append(expected, name(kType));
  u16(expected, PTR);
  u16(expected, 1);
  append(expected, name("nas.local."));
  u16(expected, AAAA);
  u16(expected, 1);
  EXPECT_EQ(*q, expected);
  // An instance name with a dot inside its first label goes out as one label.
  auto inst = build_query(1, {{"My\\.Node._kolm._tcp.local.", SRV}});
  ASSERT_TRUE(inst);
  EXPECT_EQ((*inst)[12], 7);
  EXPECT_FALSE(build_query(1, {{std::string(64, 'x') + ".local.", A}}));
  EXPECT_FALSE(build_query(1, {{"a..local.", A}}));
  std::string big;
  for (int i = 0; i < 5; ++i) big += std::string(60, 'y') + ".";
  EXPECT_FALSE(build_query(1, {{big, A}}));
}

Event resolved_event(const std::string& instance) { return Event{Event::Kind::Resolved, Service{instance, "h.local.", 1, {"10.0.0.1"}, {}}}; }

TEST(Mdns, CollectingStopsAtTheDeadlineOrTheEndOfTheBrowse) {
  namespace d = marnox::app::discovery;
  {
    // A deadline already past: nothing, at once.
    auto q = std::make_shared<EventQueue>();
    q->push(resolved_event("a"));
    const auto start = Clock::now();
    EXPECT_TRUE(test::run(d::collect_resolved_services(q, Clock::now() - 1ms)).empty());
    EXPECT_LT(Clock::now() - start, 100ms);
  }
  {
    // Only resolved services count, in arrival order; the end of the browse ends it early.
    auto q = std::make_shared<EventQueue>();
    q->push(Event{Event::Kind::Found, Service{"x", {}, 0, {}, {}}});
    q->push(resolved_event("a"));
    std::thread later([q] {
      std::this_thread::sleep_for(300ms);
      q->push(resolved_event("b"));
      std::this_thread::sleep_for(300ms);
      q->close();
    });
    const auto start = Clock::now();
    auto got = test::run(d::collect_resolved_services(q, Clock::now() + 5s));
    const auto took = Clock::now() - start;
    later.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].instance, "a");
    EXPECT_EQ(got[1].instance, "b");
    EXPECT_GE(took, 550ms);
    EXPECT_LT(took, 1500ms);
  }
  {
    // Silence: the collection ends at its deadline, not before and not a wait later.
    auto q = std::make_shared<EventQueue>();
    const auto start = Clock::now();
    EXPECT_TRUE(test::run(d::collect_resolved_services(q, Clock::now() + 1200ms)).empty());
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1150ms);
    EXPECT_LT(took, 1600ms);
  }
}

}  // namespace
