// Every place that reads a URL or a node address from outside holds the port to 0..65535:
// a port out of range fails as no URL at all, never as a loopback or trusted address. The
// ports in range point at the test's own release server, so an entry that connects reaches
// only it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/cloud.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/testsupport/update_stub.hpp"
#include "marnox/tunnel/endpoint.hpp"
#include "marnox/util/remote_update.hpp"
#include "marnox/util/web_url.hpp"
#include "marnox/web/headless.hpp"

namespace {

namespace asio = boost::asio;
using namespace marnox;

template <class T>
T run_to_end(asio::awaitable<T> a) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(a)); }, asio::detached);
  io.run();
  return std::move(*out);
}

// What an entry point made of "127.0.0.1:{port}" (or a URL around it): "" when it took it,
// else its refusal.
struct Entry {
  const char* name;
  std::function<std::string(const std::string& port)> outcome;
  // The refusal of a port out of range, for that port.
  std::function<std::string(const std::string& port)> refusal;
};

TEST(UrlPorts, EveryEntryPointRefusesAPortOutOfRange) {
  testsupport::UpdateStub stub;
  const std::string own = std::to_string(stub.port());
  auto http = util::remote_update::build_client_for(std::nullopt);
  ASSERT_TRUE(http) << http.error();
  auto fw = std::make_unique<web::HeadlessFramework>(web::build_context(web::AssetStore::embedded()),
                                                     web::PathResolver("dev.quelt.marnox"));
  fw->start();
  const std::string bad_port = "invalid port number";

  const std::vector<Entry> entries = {
      {"the URL reader",
       [](const std::string& p) {
         auto r = util::web_url::parse("http://127.0.0.1:" + p + "/x");
         return r ? std::string() : r.error();
       },
       [&](const std::string&) { return bad_port; }},
      {"a reference of the URL reader",
       [](const std::string& p) {
         auto r = util::web_url::parse_reference("//127.0.0.1:" + p + "/x");
         return r ? std::string() : r.error();
       },
       [&](const std::string&) { return bad_port; }},
      {"an update or artefact URL",
       [](const std::string& p) {
         auto r = util::remote_update::ensure_update_url_allowed("http://127.0.0.1:" + p + "/m.json");
         return r ? std::string() : r.error();
       },
       [&](const std::string& p) { return "invalid update URL \"http://127.0.0.1:" + p + "/m.json\": " + bad_port; }},
      {"the manifest URL of a request",
       [&](const std::string& p) {
         auto r = http->get("https://updates.example/a.AppImage", "http://127.0.0.1:" + p + "/m.json");
         return r ? std::string() : r.error();
       },
       [&](const std::string& p) { return "invalid manifest URL \"http://127.0.0.1:" + p + "/m.json\": " + bad_port; }},
      {"a redirect's location",
       [&](const std::string& p) {
         stub.redirect("/hop", "http://127.0.0.1:" + p + "/m.json");
         auto req = http->get(stub.url() + "/hop", stub.url() + "/hop");
         if (!req) return req.error();
         auto r = run_to_end(http->send(std::move(*req)));
         // Followed to the server's own unknown path.
         if (r) return r->status == 404 ? std::string() : "status " + std::to_string(r->status);
         return r.error().message;
       },
       [&](const std::string& p) { return "invalid redirect location \"http://127.0.0.1:" + p + "/m.json\""; }},
      {"a daemon base URL",
       [](const std::string& p) {
         auto r = app::client_artifacts::loopback_base_url("http://127.0.0.1:" + p + "/");
         return r ? std::string() : r.error();
       },
       [&](const std::string& p) { return "invalid daemon URL http://127.0.0.1:" + p + "/: " + bad_port; }},
      {"the cloud URL",
       [](const std::string& p) {
         auto r = app::cloud::check_cloud_url("http://127.0.0.1:" + p);
         return r ? std::string() : r.error();
       },
       [](const std::string& p) {
         return "refusing cloud URL http://127.0.0.1:" + p +
                ": use https (plain http is allowed only for a loopback host)";
       }},
      {"a profile's node address",
       [](const std::string& p) {
         return app::ws::parse_host_port("ws://127.0.0.1:" + p + "/ws") ? std::string() : std::string("refused");
       },
       [](const std::string&) { return std::string("refused"); }},
      {"a tunnel relay URL",
       [](const std::string& p) {
         auto r = tunnel::endpoint::parse_relay_url("https://127.0.0.1:" + p);
         return r ? std::string() : r.error();
       },
       [&](const std::string&) { return bad_port; }},
      {"a deep link",
       [&](const std::string& p) {
         const std::string link = "marnox://127.0.0.1:" + p + "/pair";
         fw->handle_deep_link_args({"marnox-app", link});
         auto now = fw->current_deep_links();
         return now == std::vector<std::string>{link} ? std::string() : std::string("not a link");
       },
       [](const std::string&) { return std::string("not a link"); }},
  };

  struct Port {
    std::string text;
    bool in_range;
  };
  const Port ports[] = {
      {own, true},
      {"000" + own, true},  // leading zeros read as the same number
      {"65536", false},
      {"99999", false},
      {std::to_string(4294967296ULL + stub.port()), false},  // the same number modulo 2^32
      {"99999999999999999999", false},
  };
  for (const auto& e : entries) {
    for (const auto& p : ports) {
      SCOPED_TRACE(std::string(e.name) + ", port " + p.text);
      EXPECT_EQ(e.outcome(p.text), p.in_range ? std::string() : e.refusal(p.text));
    }
  }
}

}  // namespace
