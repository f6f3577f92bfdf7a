#include "marnox/testing/linked_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace marnox::testing {

namespace json = boost::json;
namespace fs = std::filesystem;

bool is_link_event(const std::string& name) {
  static const std::set<std::string> kLink = {"kolm:connected", "kolm:connection-rtt", "kolm:connection-fresh",
                                              "kolm:connection-stale"};
  return kLink.contains(name);
}

std::string substitute(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  for (auto [key, value] : values)
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

LinkedHost::LinkedHost(std::set<std::string> request_types, HeadlessHost::Options options,
                       testsupport::SimNodeOptions node_options)
    : LinkedHost(RequestFilter([types = std::move(request_types)](const std::string& t) { return types.contains(t); }),
                 std::move(options), std::move(node_options)) {}

LinkedHost::LinkedHost(RequestFilter is_request, HeadlessHost::Options options, testsupport::SimNodeOptions node_options)
    : node(std::move(node_options)), host(std::move(options)), is_request_(std::move(is_request)) {}

void LinkedHost::connect(Await await) {
  auto r = host.call("connect", json::object{{"addresses", json::array{json::value(node.plain_address())}},
                                             {"token", "node-token"}});
  EXPECT_TRUE(r.ok) << r.error;
  if (await == Await::ClusterConfig) {
    EXPECT_TRUE(node.wait_for_type("get_cluster_config"));
  } else if (await == Await::Connected) {
    EXPECT_TRUE(host.wait_event("kolm:connected"));
  }
}

std::vector<std::string> LinkedHost::frames_of_type(const std::string& type) {
  return requests_among(node.received(), 0, [&](const std::string& t) { return t == type; });
}

std::string LinkedHost::last_frame(const std::string& type, std::size_t count) {
  EXPECT_TRUE(node.wait_for_type(type, count)) << "no " << type;
  auto all = frames_of_type(type);
  return all.empty() ? std::string() : all.back();
}

std::vector<HostEvent> LinkedHost::events_named(const std::string& name) {
  auto all = host.events();
  std::erase_if(all, [&](const HostEvent& e) { return e.name != name; });
  return all;
}

std::size_t LinkedHost::sent() { return node.received().size(); }

std::vector<std::string> requests_among(const std::vector<std::string>& frames, std::size_t from,
                                        const RequestFilter& is_request) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < frames.size(); ++i) {
    json::error_code ec;
    const auto v = json::parse(frames[i], ec);
    if (ec || !v.is_object()) continue;
    const auto* type = v.as_object().if_contains("type");
    if (type && type->is_string() && is_request(std::string(type->get_string()))) out.push_back(frames[i]);
  }
  return out;
}

std::vector<std::string> LinkedHost::requests_of(const std::vector<std::string>& frames, std::size_t from) const {
  return requests_among(frames, from, is_request_);
}

std::vector<std::string> LinkedHost::requests(std::size_t from) { return requests_of(node.received(), from); }

std::string LinkedHost::request_of(const std::string& cmd, json::object args) {
  const std::size_t before = sent();
  const std::string shown = json::serialize(args);
  auto r = host.call(cmd, std::move(args));
  EXPECT_TRUE(r.ok) << cmd << " " << shown << " -> " << r.error;
  EXPECT_TRUE(r.value.is_null()) << cmd;
  EXPECT_TRUE(node.wait_for([&](const std::vector<std::string>& v) { return !requests_of(v, before).empty(); }))
      << cmd;
  const auto found = requests(before);
  EXPECT_EQ(found.size(), 1u) << cmd;
  return found.empty() ? std::string() : found[0];
}

std::string LinkedHost::run(const std::string& cmd, json::value args) {
  const std::size_t before = sent();
  auto r = host.call(cmd, std::move(args));
  if (!r.ok) return "error: " + r.error;
  EXPECT_TRUE(r.value.is_null()) << cmd;
  if (!node.wait_for([&](const std::vector<std::string>& v) { return v.size() > before; })) return "nothing sent";
  return node.received().back();
}

void LinkedHost::sync(std::chrono::milliseconds timeout) {
  const auto n = host.count_events("kolm:notes-changed");
  node.push_text(R"({"type":"notes_changed"})");
  ASSERT_TRUE(host.wait_event("kolm:notes-changed", n + 1, timeout));
}

bool LinkedHost::connected() {
  auto r = host.call("is_connected");
  return r.ok && r.value == true;
}

std::vector<HostEvent> LinkedHost::routed() {
  std::vector<HostEvent> out;
  for (auto& e : host.events())
    if (!is_link_event(e.name)) out.push_back(std::move(e));
  return out;
}

HostEvent LinkedHost::last(const std::string& name) {
  HostEvent found;
  for (auto& e : host.events())
    if (e.name == name) found = std::move(e);
  return found;
}

std::string LinkedHost::last_payload(const std::string& name, std::size_t count) {
  if (!host.wait_event(name, count)) {
    ADD_FAILURE() << name << " not seen " << count << " times";
    return "no " + name;
  }
  return json::serialize(last(name).payload);
}

std::string LinkedHost::nth_payload(const std::string& name, std::size_t count) {
  if (!host.wait_event(name, count)) {
    ADD_FAILURE() << name << " not seen " << count << " times";
    return "no " + name;
  }
  std::size_t seen = 0;
  for (const auto& e : host.events())
    if (e.name == name && ++seen == count) return json::serialize(e.payload);
  return "no " + name;
}

std::string LinkedHost::log_text() {
  std::string all;
  for (const auto& f : fs::directory_iterator(host.log_dir())) {
    std::ifstream in(f.path());
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

std::string LinkedHost::log_after_exit() {
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0));
  return log_text();
}

}  // namespace marnox::testing
