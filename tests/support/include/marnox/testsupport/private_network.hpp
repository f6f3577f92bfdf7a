#pragma once
// Tests of what the client reaches over a network run inside a user, network and mount
// namespace of their own, so that what a scan or a dial reaches is only what the test put
// there (its own /etc/hosts too, mounted over the machine's): the test binary runs the
// calling test again inside `unshare -rnm`, after the shell commands that build its network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "marnox/testsupport/child_process.hpp"

namespace marnox::testnet {

// Whether this machine lets a test make those namespaces (a container may not).
inline bool private_networks_here() {
  testsupport::ChildProcess probe({"unshare", "-rnm", "true"}, {.quiet = true});
  return probe.wait(std::chrono::seconds(10)) == 0;
}

// The run of one case inside the namespace ends well within this, or is stopped.
inline constexpr std::chrono::seconds kPrivateRunLimit{240};

// Loopback up, and a veth pair whose end v0 holds 192.168.77.1/24: a /24 of its own
// where no other host answers, with multicast.
inline constexpr const char* kLan =
    "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 192.168.77.1/24 dev v0 && "
    "ip link set v1 up && ip link set v0 up";

// kLan, and an empty /etc/hosts of the namespace's own for a test to write.
inline const std::string kLanWithOwnHosts =
    std::string(kLan) + " && h=$(mktemp) && mount --bind \"$h\" /etc/hosts && rm -f \"$h\"";

// Hosts files where "localhost" is another host (192.168.77.1, on kLan) first or only: what
// carries the node token in the clear may reach this device's address only.
struct LocalhostElsewhere {
  const char* what;
  const char* hosts;
  bool reaches_this_device;
};
inline constexpr LocalhostElsewhere kLocalhostElsewhere[] = {
    {"only another host", "192.168.77.1 localhost\n", false},
    {"another host first, then this one", "192.168.77.1 localhost\n127.0.0.1 localhost\n", true},
};

// True when this process is already the run inside the namespace (the test body goes on);
// otherwise runs it there, checks that it passed, and gives false.
inline bool in_private_network(const std::string& setup = "ip link set lo up") {
  if (std::getenv("MARNOX_TEST_NETNS")) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string log = "/tmp/marnox-netns-" + std::string(info->name()) + ".log";
  // The run of one case must not inherit the shard's selection: in any shard but the first
  // it would select nothing, and pass without running the case.
  const std::string cmd = "exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX unshare -rnm sh -c '" + setup +
                          " && MARNOX_TEST_NETNS=1 exec \"$0\" --gtest_filter=\"$1\"' '" + self + "' '" + filter +
                          "' >" + log + " 2>&1";
  testsupport::ChildProcess run({"/bin/sh", "-c", cmd});
  EXPECT_EQ(run.wait(kPrivateRunLimit), 0) << "the run in a private network failed or outlasted "
                                           << kPrivateRunLimit.count() << " s; its output: " << log;
  return false;
}

#define MARNOX_IN_PRIVATE_NETWORK(setup)                                                                    \
  do {                                                                                                      \
    if (!std::getenv("MARNOX_TEST_NETNS") && !::marnox::testnet::private_networks_here())                   \
      GTEST_SKIP() << "no private network namespace here";                                                  \
    if (!::marnox::testnet::in_private_network(setup)) return;                                              \
  } while (0)

}  // namespace marnox::testnet
