// Feeds arbitrary text to the reader of Tailscale's status (the local API's answer, or
// "tailscale status --json"), as the scan reads it. What it names, written back in the
// status's own shape, reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/app/discovery.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::app::discovery;
using marnox::fuzz::require;
namespace json = boost::json;

namespace {
bool same(const TailscaleTargets& a, const TailscaleTargets& b) {
  return a.self_ip == b.self_ip && a.self_hostname == b.self_hostname && a.peers == b.peers;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TailscaleTargets first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec) return 0;
    first = tailscale_targets(v);
  }
  require(first.peers.size() <= size, "more peers than the status has bytes");
  json::object status;
  if (first.self_ip || first.self_hostname) {
    json::object self;
    if (first.self_hostname) self["HostName"] = *first.self_hostname;
    if (first.self_ip) self["TailscaleIPs"] = json::array{json::value(*first.self_ip)};
    status["Self"] = std::move(self);
  }
  json::object peers;
  for (std::size_t i = 0; i < first.peers.size(); ++i) {
    const auto& [ip, name] = first.peers[i];
    char key[24];
    std::snprintf(key, sizeof key, "peer%010zu", i);
    json::object peer{{"Online", true}, {"TailscaleIPs", json::array{json::value(ip)}}};
    if (name) peer["HostName"] = *name;
    peers[key] = std::move(peer);
  }
  status["Peer"] = std::move(peers);
  const std::string written = json::serialize(status);
  require(same(tailscale_targets(json::parse(written)), first), "the status, written again, reads differently",
          written);
  return 0;
}
