#pragma once
// A headless host that logs at every level: for the tests that look for a secret in all that
// the host wrote.
#include "marnox/testsupport/headless_host.hpp"

namespace marnox::testsupport {

inline HeadlessHost::Options traced_host() {
  HeadlessHost::Options o;
  o.env["SPDLOG_LEVEL"] = "trace";
  return o;
}

}  // namespace marnox::testsupport
