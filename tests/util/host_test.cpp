#include "marnox/util/host.hpp"

#include <gtest/gtest.h>

namespace host = marnox::util::host;

TEST(ParseHostPort, AddressForms) {
  struct Case {
    const char* input;
    std::optional<host::HostPort> want;
  };
  const Case cases[] = {
      {"192.168.1.20:9178", host::HostPort{"192.168.1.20", 9178}},
      {"WSS://192.168.1.20:9200/WS/", host::HostPort{"192.168.1.20", 9200}},
      {"wss://192.168.1.20:9178/ws", host::HostPort{"192.168.1.20", 9178}},
      {"Https://node.example//", host::HostPort{"node.example", 9178}},
      {"  http://10.0.0.1:80/ws//  ", host::HostPort{"10.0.0.1", 80}},
      {"\xC2\xA0localhost\xE3\x80\x80", host::HostPort{"localhost", 9178}},
      {"192.168.1.20", host::HostPort{"192.168.1.20", 9178}},
      {"192.168.1.20:+80", host::HostPort{"192.168.1.20", 80}},
      {"192.168.1.20:0", host::HostPort{"192.168.1.20", 0}},
      {"192.168.1.20:65535", host::HostPort{"192.168.1.20", 65535}},
      {"[::1]:9000", host::HostPort{"[::1]", 9000}},
      {"[::1]", host::HostPort{"[::1]", 9178}},
      {"[fe80::1]:9178/ws", host::HostPort{"[fe80::1]", 9178}},
      {":9178", host::HostPort{"", 9178}},
      {"ws://wss://h:1", host::HostPort{"wss://h", 1}},  // only one prefix comes off
      {"localhost/ws/ws", host::HostPort{"localhost/ws", 9178}},
      {"192.168.1.20:", std::nullopt},
      {"192.168.1.20:65536", std::nullopt},
      {"192.168.1.20:99999999999999999999", std::nullopt},
      {"192.168.1.20:-1", std::nullopt},
      {"192.168.1.20:+", std::nullopt},
      {"192.168.1.20:8o", std::nullopt},
      {"192.168.1.20:++80", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]:", std::nullopt},
      {"ws://", std::nullopt},
      {"/", std::nullopt},
      {"/ws", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::parse_host_port(c.input), c.want) << c.input;
  }
}

TEST(HostIsLoopback, LoopbackRule) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},        {"LOCALHOST", true},       {"LocalHost", true},
      {" localhost ", true},      {"127.0.0.1", true},       {"127.8.9.10", true},
      {"[::1]", true},            {"::1", true},             {"::ffff:127.0.0.1", true},
      {"[::ffff:127.3.2.1]", true}, {"0.0.0.0", false},      {"128.0.0.1", false},
      {"::ffff:10.0.0.1", false}, {"::2", false},            {"127.1", false},
      {"localhost.localdomain", false}, {"ip6-localhost", false}, {"", false},
      {"[", false},               {"[]", false},             {"[localhost]", true},
      {"192.168.1.20", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::host_is_loopback(c.host), c.loopback) << c.host;
  }
}

TEST(WsUrl, SchemeFollowsLoopbackAndForceFlag) {
  struct Case {
    const char* host;
    std::uint16_t port;
    bool force;
    const char* url;
  };
  const Case cases[] = {
      {"localhost", 9178, false, "ws://localhost:9178/ws"},
      {"localhost", 9178, true, "wss://localhost:9178/ws"},
      {"127.0.0.1", 1, false, "ws://127.0.0.1:1/ws"},
      {"[::1]", 9000, false, "ws://[::1]:9000/ws"},
      {"::1", 9000, false, "ws://[::1]:9000/ws"},
      {" fe80::1 ", 9178, false, "wss://[fe80::1]:9178/ws"},
      {"192.168.1.20", 9178, false, "wss://192.168.1.20:9178/ws"},
      {"node.example", 443, false, "wss://node.example:443/ws"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ws_url(c.host, c.port, host::uses_tls(c.host, c.force)), c.url) << c.host;
  }
}

TEST(RouteLabel, DirectAndTunnel) {
  EXPECT_EQ(host::route_label("[::1]", 9178), "[::1]:9178");
  EXPECT_EQ(host::route_label("10.0.0.2", 80), "10.0.0.2:80");
  EXPECT_EQ(host::tunnel_route_label("ab12"), "pilk:ab12");
}
