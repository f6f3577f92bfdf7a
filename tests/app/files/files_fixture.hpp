#pragma once
// A headless client connected to a simulated node, for the project and file commands:
// the exact frames the node received, the events the client raised, and folders for the
// local side (downloads, staging, uploads).
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "marnox/testing/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace marnox::files_test {

namespace json = boost::json;
using marnox::testing::HeadlessHost;
using marnox::testsupport::SimNode;

inline constexpr const char* kProjectText = "00000000-0000-4000-8000-00000000000a";
inline constexpr const char* kNodeText = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";

inline HeadlessHost::Options host_options(std::chrono::milliseconds project_wait, std::chrono::milliseconds chunk_wait) {
  HeadlessHost::Options o;
  o.env["MARNOX_HEADLESS_PROJECT_WAIT_MS"] = std::to_string(project_wait.count());
  o.env["MARNOX_HEADLESS_CHUNK_WAIT_MS"] = std::to_string(chunk_wait.count());
  return o;
}

struct Linked {
  SimNode node;
  HeadlessHost host;
  bool connected = false;

  explicit Linked(std::chrono::milliseconds project_wait = std::chrono::milliseconds(400),
                  std::chrono::milliseconds chunk_wait = std::chrono::milliseconds(400), bool connect = true)
      : host(host_options(project_wait, chunk_wait)) {
    if (!connect) return;
    json::object a{{"addresses", json::array{json::value(node.plain_address())}}, {"token", "node-token"}};
    auto r = host.call("connect", a);
    EXPECT_TRUE(r.ok) << r.error;
    connected = r.ok;
    // The two requests every link starts with go out after the connect's answer: a test
    // that counts what the node received starts once they are in.
    if (connected) EXPECT_TRUE(node.wait_for_type("get_cluster_config"));
  }

  std::filesystem::path tmp() const { return host.tmp_dir(); }

  // The text of the `n`th-last message of `type` the node received (waits for it).
  std::string frame(const std::string& type, std::size_t count = 1) {
    EXPECT_TRUE(node.wait_for_type(type, count)) << "no " << type;
    std::string last;
    for (const auto& t : node.received()) {
      boost::system::error_code ec;
      auto v = json::parse(t, ec);
      if (!ec && v.is_object() && v.as_object().contains("type") && v.at("type") == type.c_str()) last = t;
    }
    return last;
  }
  std::size_t count(const std::string& type) {
    std::size_t n = 0;
    for (const auto& t : node.received_types()) n += t == type;
    return n;
  }
  std::vector<json::value> payloads(const std::string& event) {
    std::vector<json::value> out;
    for (auto& e : host.events())
      if (e.name == event) out.push_back(e.payload);
    return out;
  }
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void write_file(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

}  // namespace marnox::files_test
