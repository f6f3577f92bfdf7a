#include "marnox/testsupport/linked_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace marnox::testsupport {

namespace json = boost::json;
namespace fs = std::filesystem;

bool is_link_event(const std::string& name) {
  static const std::set<std::string> kLink = {"kolm:connected", "kolm:connection-rtt", "kolm:connection-fresh",
                                              "kolm:connection-stale"};
  return kLink.contains(name);
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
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

LinkedHost::LinkedHost(HeadlessHost::Options options, testsupport::SimNodeOptions node_options)
    : LinkedHost([](const std::string&) { return true; }, std::move(options), std::move(node_options)) {}

LinkedHost::LinkedHost(RequestFilter is_request, HeadlessHost::Options options, testsupport::SimNodeOptions node_options)
    : node(std::move(node_options)), host(std::move(options)), is_request_(std::move(is_request)) {}

LinkedHost::LinkedHost(LinkSetup setup)
    : LinkedHost(setup.is_request ? std::move(setup.is_request) : RequestFilter([](const std::string&) { return true; }),
                 std::move(setup.host), std::move(setup.node)) {
  if (setup.connect) connect(*setup.connect);
}

WholeLinkHost::WholeLinkHost(HeadlessHost::Options options, Expand expand)
    : LinkedHost(std::move(options)), expand_(std::move(expand)) {
  connect(Await::ClusterConfig);
}

std::string WholeLinkHost::run(const std::string& cmd, const std::string& args) {
  return LinkedHost::run(cmd, json::parse(expand_ ? expand_(args) : args));
}

bool LinkedHost::connect(Await await, Via via) {
  const std::string address = via == Via::Tls ? node.tls_address() : node.plain_address();
  auto r = host.call("connect", json::object{{"addresses", json::array{json::value(address)}}, {"token", "node-token"}});
  EXPECT_TRUE(r.ok) << r.error;
  if (await == Await::ClusterConfig) {
    EXPECT_TRUE(node.wait_for_type("get_cluster_config"));
  } else if (await == Await::Connected) {
    EXPECT_TRUE(host.wait_event("kolm:connected"));
  }
  return r.ok;
}

std::vector<std::string> LinkedHost::frames_of_type(const std::string& type) {
  return requests_among(node.received(), 0, [&](const std::string& t) { return t == type; });
}

std::string LinkedHost::last_frame(const std::string& type, std::size_t count) {
  EXPECT_TRUE(node.wait_for_type(type, count)) << "no " << type;
  auto all = frames_of_type(type);
  return all.empty() ? std::string() : all.back();
}

std::string LinkedHost::nth_frame(const std::string& type, std::size_t count) {
  if (!node.wait_for_type(type, count)) return {};
  auto all = frames_of_type(type);
  return all.size() >= count ? all[count - 1] : std::string();
}

json::value LinkedHost::payload(std::string_view name, std::size_t count) {
  if (!host.wait_event(name, count)) return nullptr;
  return last(name).payload;
}

std::vector<HostEvent> LinkedHost::events_named(std::string_view name) {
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

namespace {

std::string expanded(const Expand& expand, std::string text) { return expand ? expand(std::move(text)) : text; }

std::string shown(const std::string& cmd, const CaseArgs& args) { return cmd + " " + args.shown(); }

}  // namespace

std::string uuid_error(const std::string& text) { return protocol::Uuid::parse(text).error(); }

std::string arg_error(std::string_view key, std::string_view cmd, std::string_view reason) {
  return joined({"invalid args `", key, "` for command `", cmd, "`: ", reason});
}
std::string missing_arg(std::string_view key, std::string_view cmd) {
  return arg_error(key, cmd, joined({"command ", cmd, " missing required key ", key}));
}

json::object args_of(const std::string& text, const Expand& expand) {
  return json::parse(expanded(expand, text)).as_object();
}

json::object CaseArgs::object(const Expand& expand) const { return text_ ? args_of(*text_, expand) : object_; }

std::string CaseArgs::shown() const { return text_ ? *text_ : json::serialize(object_); }

std::vector<std::string> names_of(const std::vector<HostEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

bool keys_sorted(const json::value& v) {
  if (v.is_array()) {
    for (const auto& x : v.as_array())
      if (!keys_sorted(x)) return false;
    return true;
  }
  if (!v.is_object()) return true;
  const json::object& o = v.as_object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it != o.begin() && !(std::prev(it)->key() < it->key())) return false;
    if (!keys_sorted(it->value())) return false;
  }
  return true;
}

std::set<std::string> commands_of(const std::vector<RequestCase>& cases) {
  std::set<std::string> out;
  for (const auto& c : cases) out.insert(c.cmd);
  return out;
}

namespace {

// Runs one case and expects its refusal.
void expect_refusal(HeadlessHost& host, const RefusalCase& c, const Expand& expand, Match match) {
  auto r = host.call(c.cmd, c.args.object(expand));
  ASSERT_FALSE(r.ok) << shown(c.cmd, c.args);
  const std::string want = expanded(expand, c.error);
  if (match == Match::Open && want.ends_with(": "))
    EXPECT_TRUE(r.error.starts_with(want)) << shown(c.cmd, c.args) << " -> " << r.error;
  else
    EXPECT_EQ(r.error, want) << shown(c.cmd, c.args);
}

}  // namespace

void expect_refusals(HeadlessHost& host, const std::vector<RefusalCase>& cases, const Expand& expand, Match match) {
  for (const auto& c : cases) {
    expect_refusal(host, c, expand, match);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void LinkedHost::expect_requests(const std::vector<RequestCase>& cases, const Expand& expand, Among among) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.empty() ? shown(c.cmd, c.args) : c.name + ": " + shown(c.cmd, c.args));
    const std::string frame = expanded(expand, c.frame);
    const std::size_t events = c.event.empty() ? 0 : host.count_events(c.event);
    if (among == Among::DomainRequests) {
      EXPECT_EQ(request_of(c.cmd, c.args.object(expand)), frame);
    } else {
      const std::string type(json::parse(frame).at("type").as_string());
      const std::size_t before = frames_of_type(type).size();
      auto r = host.call(c.cmd, c.args.object(expand));
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(r.value.is_null());
      EXPECT_EQ(nth_frame(type, before + 1), frame);
    }
    if (c.event.empty()) continue;
    const auto answer = payload(c.event, events + 1);
    ASSERT_TRUE(answer.is_object()) << c.event;
    EXPECT_FALSE(answer.as_object().contains("type")) << c.event;
  }
}

void LinkedHost::expect_refusals(const std::vector<RefusalCase>& cases, const Expand& expand, Match match) {
  for (const auto& c : cases) {
    const std::size_t before = sent();
    expect_refusal(host, c, expand, match);
    if (::testing::Test::HasFatalFailure()) return;
    const auto sent_now = requests(before);
    EXPECT_TRUE(sent_now.empty()) << c.cmd << " sent " << (sent_now.empty() ? std::string() : sent_now[0]);
  }
}

void LinkedHost::expect_events(const std::vector<EventCase>& cases, const Expand& expand) {
  for (const auto& c : cases) {
    const std::size_t before = host.count_events(c.event);
    const std::string frame = expanded(expand, c.frame);
    node.push_text(frame);
    EXPECT_EQ(nth_payload(c.event, before + 1), expanded(expand, c.payload)) << frame;
  }
}

void LinkedHost::expect_dropped(const std::vector<DroppedCase>& cases, const std::string& marker,
                                const std::string& marker_event, const std::string& marker_payload) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string n = std::to_string(i);
    const std::size_t before = host.count_events(c.event);
    const std::size_t markers = host.count_events(marker_event);
    node.push_text(c.frame);
    node.push_text(substitute(marker, {{"$N", n}}));
    ASSERT_TRUE(host.wait_event(marker_event, markers + 1)) << c.frame;
    EXPECT_EQ(host.count_events(c.event), before + (c.event == marker_event ? 1 : 0)) << c.frame << " was emitted";
    EXPECT_EQ(json::serialize(host.events().back().payload), substitute(marker_payload, {{"$N", n}}));
  }
}

std::vector<std::string> texts_after_exit(HeadlessHost& host) {
  std::vector<std::string> texts;
  for (const auto& e : host.events()) texts.push_back(e.name + json::serialize(e.payload));
  for (const auto& line : host.stray_lines()) texts.push_back(line);
  const auto log_dir = host.log_dir();
  host.close_stdin();
  EXPECT_TRUE(host.wait_exit().has_value());
  std::size_t log_files = 0;
  std::error_code ec;
  for (const auto& f : fs::recursive_directory_iterator(host.home(), ec)) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    texts.push_back(f.path().string() + ": " + ss.str());
    if (f.path().string().starts_with(log_dir.string())) ++log_files;
  }
  EXPECT_GT(log_files, 0u);
  return texts;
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

void LinkedHost::expect_refusals_before(const std::vector<RefusalCase>& cases, const Expand& expand,
                                        const std::string& cmd, const std::string& type) {
  testsupport::expect_refusals(host, cases, expand, Match::Whole);
  ASSERT_TRUE(host.call(cmd).ok);
  ASSERT_TRUE(node.wait_for_type(type));
  EXPECT_EQ(requests(), std::vector<std::string>{R"({"type":")" + type + R"("})"});
}
void LinkedHost::call_ok(std::string_view cmd, std::string_view args) { call_ok(cmd, args, {}); }
void LinkedHost::call_ok(std::string_view cmd, std::string_view args, const Expand& expand) {
  auto r = host.call(cmd, args_of(std::string(args), expand));
  ASSERT_TRUE(r.ok) << cmd << " -> " << r.error;
}
void LinkedHost::expect_logged_drops(std::size_t unrouted, std::size_t broken) {
  ASSERT_TRUE(host.call("is_connected").value.as_bool());
  const auto lines =
      log_lines({{"ignoring unrouted ServerMessage variant", unrouted}, {"ws reader: invalid server message", broken}});
  EXPECT_EQ(lines[0], unrouted);
  EXPECT_EQ(lines[1], broken);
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

HostEvent LinkedHost::last(std::string_view name) {
  HostEvent found;
  for (auto& e : host.events())
    if (e.name == name) found = std::move(e);
  return found;
}

std::string LinkedHost::last_payload(std::string_view name, std::size_t count) {
  if (!host.wait_event(name, count)) {
    ADD_FAILURE() << name << " not seen " << count << " times";
    return joined({"no ", name});
  }
  return json::serialize(last(name).payload);
}

std::string LinkedHost::nth_payload(std::string_view name, std::size_t count) {
  if (!host.wait_event(name, count)) {
    ADD_FAILURE() << name << " not seen " << count << " times";
    return joined({"no ", name});
  }
  std::size_t seen = 0;
  for (const auto& e : host.events())
    if (e.name == name && ++seen == count) return json::serialize(e.payload);
  return joined({"no ", name});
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

std::vector<std::size_t> LinkedHost::log_lines(const std::vector<std::pair<std::string, std::size_t>>& texts) {
  std::vector<std::size_t> counts(texts.size(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string log = log_text();
    bool all = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t n = 0;
      for (std::size_t at = 0; (at = log.find(texts[i].first, at)) != std::string::npos; ++at) ++n;
      counts[i] = n;
      all = all && n >= texts[i].second;
    }
    if (all || std::chrono::steady_clock::now() >= until) return counts;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string LinkedHost::log_after_exit() {
  host.close_stdin();
  EXPECT_EQ(host.wait_exit(), std::optional<int>(0));
  return log_text();
}

}  // namespace marnox::testsupport
