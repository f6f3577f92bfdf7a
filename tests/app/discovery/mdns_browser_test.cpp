// The mDNS querier against a responder of our own on a veth link inside a private network:
// services resolve from full answers and from the follow-up questions a bare PTR needs;
// junk, answers with a foreign id and a service without TXT are handled; and the mDNS
// source of the scan finds a node its responder announces within its 3 s window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../app_test_util.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/mdns.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "mdns_responder.hpp"
#include "marnox/testsupport/private_network.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace marnox::testwire;
using namespace std::chrono_literals;

namespace {

// The LAN of private_network.hpp, with the node addresses .5 and .6 on it.
const std::string kSetup = std::string(testnet::kLan) +
                           " && ip addr add 192.168.77.5/24 dev v0 && ip addr add 192.168.77.6/24 dev v0";

AdvertisedService node_one() {
  return {"Node One._kolm._tcp.local.", "_kolm._tcp.local.", "nas.local.", 9178, {"node_id=n1", "v=1"}, {"192.168.77.5"}};
}

// The resolved services a browse of `type` reports within `within`.
std::vector<mdns::Service> resolved(const std::string& type, std::chrono::milliseconds within) {
  auto b = mdns::Browser::start();
  EXPECT_TRUE(b);
  if (!b) return {};
  auto q = b->browse(type);
  std::vector<mdns::Service> out;
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    auto got = q->recv(100ms);
    if (auto* e = std::get_if<mdns::Event>(&got); e && e->kind == mdns::Event::Kind::Resolved) out.push_back(e->service);
  }
  b->shutdown();
  EXPECT_TRUE(std::holds_alternative<mdns::EventQueue::Closed>(q->recv(10ms)));
  return out;
}

TEST(MdnsBrowser, ResolvesFromFullAnswersAndFromFollowUpQuestions) {
  MARNOX_IN_PRIVATE_NETWORK(kSetup);
  {
    MdnsResponder r("192.168.77.1", {node_one()});
    auto s = resolved("_kolm._tcp.local.", 1500ms);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].instance, "Node One._kolm._tcp.local.");
    EXPECT_EQ(s[0].hostname, "nas.local.");
    EXPECT_EQ(s[0].port, 9178);
    EXPECT_EQ(s[0].addresses, (std::vector<std::string>{"192.168.77.5"}));
    EXPECT_EQ(s[0].txt, (std::map<std::string, std::string>{{"node_id", "n1"}, {"v", "1"}}));
    // Another type is not reported.
    EXPECT_TRUE(resolved("_marnox._tcp.local.", 800ms).empty());
  }
  {
    ResponderFaults bare;
    bare.ptr_only = true;
    MdnsResponder r("192.168.77.1", {node_one()}, bare);
    auto s = resolved("_kolm._tcp.local.", 2000ms);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].addresses, (std::vector<std::string>{"192.168.77.5"}));
    EXPECT_EQ(s[0].txt.at("node_id"), "n1");
    const auto asked = r.questions();
    auto has = [&](const std::string& q) { return std::find(asked.begin(), asked.end(), q) != asked.end(); };
    EXPECT_TRUE(has("Node One._kolm._tcp.local. 33"));
    EXPECT_TRUE(has("Node One._kolm._tcp.local. 16"));
    EXPECT_TRUE(has("nas.local. 1"));
  }
  {
    // No TXT record at all: the service still resolves after a short wait for one.
    auto plain = node_one();
    plain.txt.clear();
    MdnsResponder r("192.168.77.1", {plain});
    auto s = resolved("_kolm._tcp.local.", 2000ms);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].txt.empty());
  }
}

TEST(MdnsBrowser, IgnoresJunkAndAnswersToOtherQueries) {
  MARNOX_IN_PRIVATE_NETWORK(kSetup);
  Bytes loop = header(0, true, 0, 1);
  append(loop, Bytes{3, 'a', 'b', 'c', 0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4});
  Bytes truncated = header(0, true, 0, 9);
  Bytes huge_rdata = header(0, true, 0, 1);
  record(huge_rdata, name("x.local."), 1, Bytes(3000, 7));
  huge_rdata[huge_rdata.size() - 3001] = 0xff;  // rdlength's low byte no longer matches
  {
    ResponderFaults junk;
    junk.junk_first = {loop, truncated, huge_rdata, Bytes{}, Bytes(9000, 0xC0)};
    MdnsResponder r("192.168.77.1", {node_one()}, junk);
    auto s = resolved("_kolm._tcp.local.", 1500ms);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].addresses, (std::vector<std::string>{"192.168.77.5"}));
  }
  {
    ResponderFaults foreign;
    foreign.wrong_id = true;
    MdnsResponder r("192.168.77.1", {node_one()}, foreign);
    EXPECT_TRUE(resolved("_kolm._tcp.local.", 1200ms).empty());
    EXPECT_GT(r.queries(), 0);
  }
}

TEST(MdnsBrowser, TheMdnsSourceFindsTheAnnouncedNodeWithinItsWindow) {
  MARNOX_IN_PRIVATE_NETWORK(kSetup);
  testsupport::SimNodeOptions o;
  o.listen_host = "192.168.77.6";
  o.listen_port = 9180;
  o.node_name = "lan-node";
  testsupport::SimNode node(o);
  // Two announcements of one node (same node_id, two addresses, one of them dead), one
  // unkeyed service that repeats a claimed address, and one on the second service type.
  AdvertisedService a{"A._kolm._tcp.local.", "_kolm._tcp.local.", "box.local.", 9180, {"node_id=same"}, {"192.168.77.5"}};
  AdvertisedService b{"B._kolm._tcp.local.", "_kolm._tcp.local.", "box2.local.", 9180, {"node_id=same"}, {"192.168.77.6"}};
  AdvertisedService c{"C._kolm._tcp.local.", "_kolm._tcp.local.", "box3.local.", 9180, {}, {"192.168.77.6"}};
  AdvertisedService d{"D._marnox._tcp.local.", "_marnox._tcp.local.", "other.local.", 9181, {}, {"192.168.77.6"}};
  MdnsResponder r("192.168.77.1", {a, b, c, d});
  discovery::ConnectBudget budget(Runtime::get().executor());
  const auto start = std::chrono::steady_clock::now();
  auto nodes = test::run(discovery::scan_mdns(budget));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 6s);
  ASSERT_EQ(nodes.size(), 2u);
  // The keyed pair became one target whose first reachable address wins.
  EXPECT_EQ(nodes[0].address, "192.168.77.6:9180");
  EXPECT_EQ(nodes[0].hostname, "box.local");
  EXPECT_EQ(nodes[0].source, "lan");
  EXPECT_TRUE(nodes[0].is_kolm_daemon);
  EXPECT_EQ(nodes[0].display_name, "lan-node");
  // The second type's service: nothing listens there, so its only address is unreachable.
  EXPECT_EQ(nodes[1].address, "192.168.77.6:9181");
  EXPECT_EQ(nodes[1].hostname, "other.local");
  EXPECT_FALSE(nodes[1].reachable);
}

}  // namespace
