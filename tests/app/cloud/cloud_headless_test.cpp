// The cloud commands through the whole back end against the loopback cloud stand-in: a
// whole sign-in, API calls that rotate the token, sign-out; the rules of the sign-in, the
// proxy and the usage reports as tables; the refusal of a base address that would carry
// the token in clear; and the token kept out of every log, event and error.
#include <gtest/gtest.h>
#include <gnutls/crypto.h>

#include <boost/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marnox/protocol/base64.hpp"
#include "marnox/testsupport/cloud_stub.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"

using namespace marnox::testsupport::e2e;
using marnox::testsupport::CloudEcho;
using marnox::testsupport::CloudReply;
using marnox::testsupport::CloudStub;

namespace cloud_headless_test {
namespace {

const std::string kCode = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";  // 43 characters of the alphabet
const std::string kAgent = "Marnox/1.15.6 (linux-x86_64)";

std::string base64url(const std::uint8_t* d, std::size_t n) {
  std::string s = marnox::protocol::base64_field::encode({d, n});
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (auto& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

std::string s256(const std::string& v) {
  std::array<std::uint8_t, 32> d{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, v.data(), v.size(), d.data());
  return base64url(d.data(), d.size());
}

bool url_safe_43(const std::string& s) {
  if (s.size() != 43) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Cloud {
  CloudStub stub;
  HeadlessHost host;
  explicit Cloud(std::optional<std::string> base = std::nullopt)
      : host(HeadlessHost::Options{{{"MARNOX_CLOUD_URL", base ? base : std::optional<std::string>(stub.url())}}}) {}
  fs::path file() const { return host.app_config_dir() / "cloud-account.json"; }
  json::value account() const {
    std::ifstream in(file());
    std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.empty() ? json::value() : json::parse(text);
  }
  void write_account(const json::value& v) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << json::serialize(v);
  }
  // The command's answer as compact text, or "error: {text}".
  std::string run(const std::string& cmd, const std::string& args = "{}") {
    auto r = host.call(cmd, json::parse(args), "main", std::chrono::seconds(30));
    return r.ok ? json::serialize(r.value) : "error: " + r.error;
  }
  json::object begin(const std::string& client = "marnox") {
    auto r = host.call("cloud_begin_oauth", json::object{{"client", client}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? r.value.as_object() : json::object{};
  }
  std::string exchange(const std::string& code, const std::string& state) {
    return run("cloud_exchange_oauth_code", json::serialize(json::object{{"code", code}, {"state", state}}));
  }
};

std::string str(const json::value& v, const char* key) {
  const auto* m = v.is_object() ? v.as_object().if_contains(key) : nullptr;
  return m && m->is_string() ? std::string(m->as_string()) : std::string("<none>");
}

TEST(CloudHeadless, SignInApiWithTokenRotationAndSignOut) {
  Cloud c;
  c.stub.set_issued_token("tok-Ember-1");
  c.write_account(json::object{{"install_id", "install-7"}});
  EXPECT_EQ(c.run("cloud_has_token"), "false");

  const json::object start = c.begin();
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(start.begin()->key(), "code_challenge");
  const std::string state = str(start, "state");
  const json::value pending = c.account().at("pending_oauth");
  const std::string verifier = str(pending, "code_verifier");
  EXPECT_TRUE(url_safe_43(verifier)) << verifier;
  EXPECT_TRUE(url_safe_43(state)) << state;
  EXPECT_EQ(str(start, "code_challenge"), s256(verifier));
  EXPECT_EQ(str(pending, "state"), state);
  EXPECT_EQ(str(pending, "client"), "marnox");
  EXPECT_LE(std::abs(pending.at("created_at").as_int64() - now_seconds()), 5);
  EXPECT_TRUE(c.stub.requests().empty()) << "starting a sign-in asks nothing of the service";

  EXPECT_EQ(c.exchange(kCode, state), "null");
  auto req = c.stub.last_request().value();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/client/token");
  EXPECT_EQ(req.body, R"({"client":"marnox","code":")" + kCode + R"(","codeVerifier":")" + verifier + R"("})");
  EXPECT_EQ(req.header("user-agent"), kAgent);
  EXPECT_EQ(req.header("content-type"), "application/json");
  EXPECT_FALSE(req.header("authorization"));
  EXPECT_EQ(c.account(), json::parse(R"({"token":"tok-Ember-1","install_id":"install-7","pending_oauth":null})"));
  EXPECT_EQ(c.run("cloud_has_token"), "true");

  auto api = [&](const std::string& method = "get") {
    return c.run("cloud_api", json::serialize(json::object{{"method", method}, {"path", "/api/me?x=1"}}));
  };
  EXPECT_EQ(api(), R"({"status":200,"body":{"authorization":"Bearer tok-Ember-1","method":"GET","path":"/api/me","query":"x=1"}})");
  EXPECT_EQ(c.stub.last_request()->header("user-agent"), kAgent);

  struct Rotation {
    CloudEcho echo;
    std::string token_after;
  };
  const std::vector<Rotation> rotations = {
      {{200, "tok-Ember-2", std::nullopt}, "tok-Ember-2"},
      {{200, "tok-Ember-3", true}, "tok-Ember-2"},   // a two-factor redirect keeps the token
      {{200, "tok-Ember-4", false}, "tok-Ember-4"},
      {{403, "tok-Ember-5", std::nullopt}, "tok-Ember-5"},
      {{200, "", std::nullopt}, "tok-Ember-5"},
      {{200, "bad\x7f", std::nullopt}, "tok-Ember-5"},
      {{200, std::nullopt, std::nullopt}, "tok-Ember-5"},
  };
  for (const auto& r : rotations) {
    c.stub.set_echo(r.echo);
    const std::string before = str(c.account(), "token");
    const std::string answer = api("Post");
    EXPECT_NE(answer.find("\"authorization\":\"Bearer " + before + "\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"status\":" + std::to_string(r.echo.status)), std::string::npos) << answer;
    EXPECT_EQ(str(c.account(), "token"), r.token_after) << r.echo.set_auth_token.value_or("(none)");
    EXPECT_EQ(str(c.account(), "install_id"), "install-7");
  }

  EXPECT_EQ(c.run("cloud_clear_token"), "null");
  EXPECT_EQ(c.account(), json::parse(R"({"token":null,"install_id":"install-7","pending_oauth":null})"));
  EXPECT_EQ(c.run("cloud_has_token"), "false");
  c.stub.set_echo({});
  EXPECT_EQ(api(), R"({"status":200,"body":{"authorization":null,"method":"GET","path":"/api/me","query":"x=1"}})");

  // The tokens appear in no event, log line or stray output.
  std::string seen;
  for (const auto& e : c.host.events()) seen += e.name + json::serialize(e.payload);
  for (const auto& s : c.host.stray_lines()) seen += s;
  c.host.close_stdin();
  ASSERT_EQ(c.host.wait_exit(), 0);
  for (const auto& e : fs::recursive_directory_iterator(c.host.log_dir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path());
    seen.append(std::istreambuf_iterator<char>(in), {});
  }
  for (const char* t : {"tok-Ember", verifier.c_str(), kCode.c_str()}) EXPECT_EQ(seen.find(t), std::string::npos) << t;
}

TEST(CloudHeadless, SignInRules) {
  Cloud c;
  for (const char* client : {"Marnox", " marnox", "marnox ", "", "KOLM"})
    EXPECT_EQ(c.run("cloud_begin_oauth", json::serialize(json::object{{"client", client}})),
              "error: unsupported OAuth client")
        << client;
  EXPECT_FALSE(fs::exists(c.file()));
  EXPECT_EQ(c.run("cloud_begin_oauth"), "error: invalid args `client` for command `cloud_begin_oauth`: command "
                                        "cloud_begin_oauth missing required key client");

  for (const std::string& code : {kCode.substr(1), kCode + "a", kCode.substr(1) + "=", kCode.substr(1) + "+",
                                  kCode.substr(1) + "/", kCode.substr(2) + "\xc3\xa9"})
    EXPECT_EQ(c.exchange(code, "s"), "error: invalid authorization code") << code;
  EXPECT_EQ(c.exchange(kCode, "s"), "error: no OAuth sign-in is pending");

  // Two starts: only the second state counts, and a mismatch leaves it pending.
  const std::string first = str(c.begin("kolm"), "state");
  const json::object second = c.begin("kolm");
  EXPECT_NE(str(second, "state"), first);
  EXPECT_EQ(c.exchange(kCode, first), "error: OAuth callback state did not match");
  EXPECT_EQ(str(c.account().at("pending_oauth"), "state"), str(second, "state"));

  struct Reply {
    CloudReply reply;
    std::string error;  // exact, or its start when it ends in ": "
  };
  const std::vector<Reply> failing = {
      {{400, R"({"error":"invalid_grant","token":"x"})"}, "OAuth sign-in could not be completed; please try again"},
      {{502, "<html>bad gateway</html>", "text/html"}, "error decoding response body: "},
      {{200, ""}, "error decoding response body: "},
      {{200, R"({"token":""})"}, "OAuth token exchange returned no token"},
      {{200, R"({"access":"x"})"}, "OAuth token exchange returned no token"},
      {{200, R"({"token":42})"}, "OAuth token exchange returned no token"},
      {{200, R"(["token"])"}, "OAuth token exchange returned no token"},
  };
  for (const auto& f : failing) {
    c.stub.script("/api/client/token", f.reply);
    const std::string got = c.exchange(kCode, str(second, "state"));
    if (f.error.ends_with(": ")) EXPECT_TRUE(got.starts_with("error: " + f.error)) << got;
    else EXPECT_EQ(got, "error: " + f.error) << f.reply.body;
    EXPECT_EQ(str(c.account().at("pending_oauth"), "state"), str(second, "state")) << "the sign-in stays pending";
    EXPECT_TRUE(c.account().at("token").is_null());
  }
  c.stub.script("/api/client/token", {200, R"({"token":"tok-Late","other":1})"});
  EXPECT_EQ(c.exchange(kCode, str(second, "state")), "null");
  EXPECT_EQ(str(c.account(), "token"), "tok-Late");
  EXPECT_EQ(str(c.account().at("pending_oauth"), "client"), "<none>");

  // An old sign-in is removed by the attempt that finds it expired.
  c.write_account(json::object{{"token", "kept"},
                               {"pending_oauth", json::object{{"client", "marnox"},
                                                              {"code_verifier", "v"},
                                                              {"state", "old"},
                                                              {"created_at", now_seconds() - 700}}}});
  const std::size_t asked = c.stub.requests().size();
  EXPECT_EQ(c.exchange(kCode, "old"), "error: OAuth sign-in expired; please try again");
  EXPECT_TRUE(c.account().at("pending_oauth").is_null());
  EXPECT_EQ(str(c.account(), "token"), "kept");
  EXPECT_EQ(c.exchange(kCode, "old"), "error: no OAuth sign-in is pending");
  EXPECT_EQ(c.stub.requests().size(), asked);
}

TEST(CloudHeadless, BaseAddressForms) {
  {
    Cloud c(std::nullopt);
    Cloud slashed(c.stub.url() + "//");
    const std::string state = str(slashed.begin(), "state");
    EXPECT_EQ(slashed.exchange(kCode, state), "null");
    EXPECT_EQ(c.stub.last_request()->target, "/api/client/token");
    // The proxy and usage reports append their paths to the address as it is.
    slashed.run("cloud_api", R"({"method":"GET","path":"/api/x"})");
    EXPECT_EQ(c.stub.last_request()->target, "///api/x");
    slashed.run("telemetry_send", R"({"body":{}})");
    EXPECT_EQ(c.stub.last_request()->target, "///api/t/events");
  }
  {
    Cloud closed("http://127.0.0.1:1");
    EXPECT_TRUE(closed.run("telemetry_send", R"({"body":[]})").starts_with("error: usage data request failed: "));
    EXPECT_TRUE(closed.run("cloud_api", R"({"method":"GET","path":"/api/x"})").starts_with("error: cloud request failed: "));
    const std::string state = str(closed.begin(), "state");
    EXPECT_TRUE(closed.exchange(kCode, state).starts_with("error: OAuth token exchange failed: "));
    EXPECT_FALSE(closed.account().at("pending_oauth").is_null());
  }
}

// A base address that is neither https nor loopback http is refused before any request,
// so neither the code, the verifier nor the token crosses a network in clear.
TEST(CloudHeadless, PlainAddressesAreRefused) {
  for (const std::string base : {"http://cloud.example", "", "ftp://127.0.0.1", "http://10.1.2.3:80/"}) {
    Cloud c(base);
    c.write_account(json::object{{"token", "tok-Clear"}});
    const std::string refusal =
        "error: refusing cloud URL " + base + ": use https (plain http is allowed only for a loopback host)";
    const std::string state = str(c.begin(), "state");
    EXPECT_EQ(c.exchange(kCode, state), refusal) << base;
    EXPECT_FALSE(c.account().at("pending_oauth").is_null()) << base;
    EXPECT_EQ(c.run("cloud_api", R"({"method":"GET","path":"/api/me"})"), refusal) << base;
    EXPECT_EQ(c.run("telemetry_send", R"({"body":{"e":1}})"), refusal) << base;
    EXPECT_EQ(c.run("telemetry_erase", R"({"installId":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})"), refusal) << base;
    EXPECT_TRUE(c.stub.requests().empty()) << base;
  }
}

TEST(CloudHeadless, ProxyRules) {
  Cloud c;
  for (const char* path : {"/api", "api/x", "/API/x", "", "/apix"})
    EXPECT_EQ(c.run("cloud_api", json::serialize(json::object{{"method", "GET"}, {"path", path}})),
              "error: cloud_api path must start with /api/")
        << path;
  for (const char* method : {"", "GE T", "GET\n", "G(T"})
    EXPECT_TRUE(c.run("cloud_api", json::serialize(json::object{{"method", method}, {"path", "/api/x"}}))
                    .starts_with("error: invalid method: "))
        << method;
  EXPECT_TRUE(c.stub.requests().empty());

  struct Case {
    const char* method;
    const char* sent;
  };
  for (const Case& m : std::vector<Case>{{"get", "GET"}, {"Post", "POST"}, {"patch", "PATCH"}, {"purge", "PURGE"}}) {
    c.run("cloud_api", json::serialize(json::object{{"method", m.method}, {"path", "/api/"}}));
    EXPECT_EQ(c.stub.last_request()->method, m.sent);
    EXPECT_EQ(c.stub.last_request()->target, "/api/");
  }
  EXPECT_FALSE(c.stub.last_request()->header("authorization"));

  // The body goes as the page's parse of it holds it, a JSON value: its members in ascending
  // order of their keys.
  EXPECT_EQ(c.run("cloud_api", R"({"method":"PUT","path":"/api/items/1","body":{"b":[1,2],"a":null}})"),
            R"({"status":200,"body":{"authorization":null,"body":"{\"a\":null,\"b\":[1,2]}","method":"PUT","path":"/api/items/1","query":null}})");
  EXPECT_EQ(c.stub.last_request()->header("content-type"), "application/json");
  c.run("cloud_api", R"({"method":"POST","path":"/api/items","body":null})");
  EXPECT_TRUE(c.stub.last_request()->body.empty());

  struct Answer {
    CloudReply reply;
    const char* answer;
  };
  for (const Answer& a : std::vector<Answer>{
           {{401, R"({"error":"signed out"})"}, R"({"status":401,"body":{"error":"signed out"}})"},
           {{500, R"([1,"two"])"}, R"({"status":500,"body":[1,"two"]})"},
           {{204, ""}, R"({"status":204,"body":null})"},
           {{200, "plain words", "text/plain"}, R"({"status":200,"body":null})"},
           {{404, "{broken", "application/json"}, R"({"status":404,"body":null})"},
       }) {
    c.stub.script("/api/scripted", a.reply);
    EXPECT_EQ(c.run("cloud_api", R"({"method":"GET","path":"/api/scripted"})"), a.answer);
  }
}

TEST(CloudHeadless, UsageReports) {
  Cloud c;
  c.write_account(json::object{{"token", "tok-Usage"}, {"install_id", "i"}});
  EXPECT_EQ(c.run("telemetry_send", R"({"body":{"events":[{"n":"open"}],"v":2}})"), "204");
  auto req = c.stub.last_request().value();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/t/events");
  EXPECT_EQ(req.body, R"({"events":[{"n":"open"}],"v":2})");
  EXPECT_EQ(req.header("content-type"), "application/json");
  EXPECT_FALSE(req.header("authorization"));
  EXPECT_FALSE(req.header("user-agent"));

  c.stub.set_usage_status(202);
  for (const char* id : {"{6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB}", "6f1c2d3e4a5b4c6d8e7f0123456789ab",
                         "urn:uuid:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"}) {
    EXPECT_EQ(c.run("telemetry_erase", json::serialize(json::object{{"installId", id}})), "202") << id;
    req = c.stub.last_request().value();
    EXPECT_EQ(req.target, "/api/t/erase");
    EXPECT_EQ(req.body, R"({"install_id":"6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"})");
    EXPECT_FALSE(req.header("authorization"));
    EXPECT_FALSE(req.header("user-agent"));
  }
  const std::size_t asked = c.stub.requests().size();
  EXPECT_TRUE(c.run("telemetry_erase", R"({"installId":"install-1"})").starts_with("error: invalid install id: "));
  EXPECT_EQ(c.run("telemetry_send", "{}"),
            "error: invalid args `body` for command `telemetry_send`: command telemetry_send missing required key body");
  EXPECT_EQ(c.stub.requests().size(), asked);
  EXPECT_EQ(str(c.account(), "token"), "tok-Usage");
}

}  // namespace
}  // namespace cloud_headless_test
