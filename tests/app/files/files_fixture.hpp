#pragma once
// A headless client connected to a simulated node, for the project and file commands:
// the exact frames the node received, the events the client raised, and folders for the
// local side (downloads, staging, uploads).
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "demo_project.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace marnox::files_test {

namespace json = boost::json;
using marnox::testsupport::HeadlessHost;
using marnox::testsupport::SimNode;

inline constexpr const char* kNodeText = marnox::testsupport::node_ids::kA;

using HostEnv = std::map<std::string, std::optional<std::string>>;

inline HeadlessHost::Options host_options(std::chrono::milliseconds project_wait, std::chrono::milliseconds chunk_wait,
                                          HostEnv env = {}) {
  HeadlessHost::Options o;
  o.env = std::move(env);
  o.env["MARNOX_HEADLESS_PROJECT_WAIT_MS"] = std::to_string(project_wait.count());
  o.env["MARNOX_HEADLESS_CHUNK_WAIT_MS"] = std::to_string(chunk_wait.count());
  return o;
}

struct Linked : marnox::testsupport::LinkedHost {
  bool connected = false;

  explicit Linked(std::chrono::milliseconds project_wait = std::chrono::milliseconds(400),
                  std::chrono::milliseconds chunk_wait = std::chrono::milliseconds(400), bool linked = true,
                  HostEnv env = {})
      : LinkedHost(host_options(project_wait, chunk_wait, std::move(env))) {
    if (!linked) return;
    // A test that counts what the node received starts once the two requests every link
    // starts with are in: they go out after the connect's answer.
    connected = connect(Await::ClusterConfig);
  }

  std::filesystem::path tmp() const { return host.tmp_dir(); }
  std::string frame(const std::string& type, std::size_t count = 1) { return last_frame(type, count); }
  std::size_t count(const std::string& type) { return frames_of_type(type).size(); }
  std::vector<json::value> payloads(const std::string& event) {
    std::vector<json::value> out;
    for (auto& e : events_named(event)) out.push_back(std::move(e.payload));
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
