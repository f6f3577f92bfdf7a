#pragma once
// marnox-headless linked to the simulated node: commands in, the node's side of the wire
// and the events out.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace marnox::testsupport {

struct SimLink {
  testsupport::SimNode node;
  HeadlessHost host;

  explicit SimLink(HeadlessHost::Options o = {}) : host(std::move(o)) {}

  void connect() {
    auto r = host.call("connect", boost::json::object{{"addresses", boost::json::array{node.plain_address()}},
                                                      {"token", "node-token"}});
    ASSERT_TRUE(r.ok) << r.error;
  }

  // The text messages the client sent whose "type" is `type`, in order.
  std::vector<std::string> sent(const std::string& type) {
    std::vector<std::string> out;
    for (auto& t : node.received()) {
      boost::system::error_code ec;
      auto v = boost::json::parse(t, ec);
      if (ec || !v.is_object()) continue;
      const auto* k = v.as_object().if_contains("type");
      if (k && k->is_string() && k->get_string() == type) out.push_back(t);
    }
    return out;
  }
  // Waits for the `count`-th message of `type` and returns it (empty on time-out).
  std::string wait_sent(const std::string& type, std::size_t count = 1) {
    if (!node.wait_for_type(type, count)) return {};
    auto all = sent(type);
    return all.size() >= count ? all[count - 1] : std::string();
  }
  // The payload of the last event `name`, after waiting for its `count`-th emission.
  boost::json::value event(const std::string& name, std::size_t count = 1) {
    if (!host.wait_event(name, count)) return nullptr;
    boost::json::value last;
    for (auto& e : host.events())
      if (e.name == name) last = e.payload;
    return last;
  }
  // Pushes a message that raises "kolm:notes-changed" and waits for it: everything the
  // node sent before has been handled by then.
  void sync() {
    const auto n = host.count_events("kolm:notes-changed");
    node.push_text(R"({"type":"notes_changed"})");
    ASSERT_TRUE(host.wait_event("kolm:notes-changed", n + 1));
  }
};

// A command that fails before anything is sent: its arguments and its whole error.
struct UnsentCase {
  const char* cmd;
  boost::json::object args;
  std::string error;
};

// Runs each case on a host with no link, in order, and expects its error and nothing sent.
inline void expect_unsent(const std::vector<UnsentCase>& cases) {
  SimLink l;
  for (const auto& c : cases) {
    auto r = l.host.call(c.cmd, c.args);
    ASSERT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.error, c.error) << c.cmd;
  }
  EXPECT_TRUE(l.node.received().empty());
}

}  // namespace marnox::testsupport
