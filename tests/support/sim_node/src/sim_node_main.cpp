// sim-node: the simulated node as a process (sim_node_program.cpp is its main). Options:
//   --token T  --cluster-token T  --connection-id ID  --proof-fault F  --auth-fault F  --no-pongs
//   --pair-code CODE  --pair-password TEXT  --tunnel
//   --chaos-seed S  --chaos NAME=RATE (a rate of ChaosRates; chaos on every WebSocket link)
// stdout: {"port":N,"identity":"...","plain":"127.0.0.1:N","tls":"127.1:N","relay_url":...} first, then
// {"received":"<text>"} for every text message a client sends.
// stdin, one JSON object a line: {"push":"<json text>"} {"push_binary":"<bytes>"}
// {"close":true} {"drop":true}; one that finds no live link is answered {"unsent":"push"} (or
// "push_binary", "close", "drop") at once. End of stdin stops the node.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <boost/json.hpp>

#include "marnox/testsupport/sim_node_core.hpp"
#include "sim_node_main.hpp"

namespace marnox::testsupport {
namespace {

namespace json = boost::json;

std::mutex out_mu;
void line(const json::value& v) {
  std::lock_guard lk(out_mu);
  std::cout << json::serialize(v) << std::endl;
}

}  // namespace

int sim_node_main(int argc, char** argv) {
  SimNodeOptions o;
  std::optional<ChaosOptions> chaos;
  const std::map<std::string, ProofFault> proof{{"none", ProofFault::None},          {"wrong", ProofFault::WrongProof},
                                                {"error", ProofFault::ErrorReply},   {"silence", ProofFault::Silence},
                                                {"close", ProofFault::Close},        {"missing", ProofFault::MissingProof}};
  const std::map<std::string, AuthFault> auth{{"none", AuthFault::None},       {"reject", AuthFault::Reject},
                                              {"silence", AuthFault::Silence}, {"close", AuthFault::Close},
                                              {"redirect", AuthFault::Redirect}, {"garbage", AuthFault::Garbage}};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value for " << a << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--token") o.node_token = value();
    else if (a == "--cluster-token") o.cluster_token = value();
    else if (a == "--connection-id") o.connection_id = value();
    else if (a == "--no-pongs") o.answer_pings = false;
    else if (a == "--pair-code") o.pairing.secret = value();
    else if (a == "--pair-password") {
      o.pairing.kind = marnox::protocol::PairingKind::Custom;
      o.pairing.secret = value();
    } else if (a == "--tunnel") o.tunnel = true;
    else if (a == "--chaos-seed") {
      if (!chaos) chaos.emplace();
      chaos->seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--chaos") {
      if (!chaos) chaos.emplace();
      const auto rate = parse_chaos_rate(value());
      if (!rate || !set_chaos_rate(chaos->rates, rate->first, rate->second)) {
        std::cerr << "--chaos takes NAME=RATE with a name of ChaosRates\n";
        return 2;
      }
    }
    else if (a == "--proof-fault" && proof.count(argv[i + 1 < argc ? i + 1 : i])) o.proof_fault = proof.at(value());
    else if (a == "--auth-fault" && auth.count(argv[i + 1 < argc ? i + 1 : i])) o.auth_fault = auth.at(value());
    else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  SimNode node(o);
  node.set_chaos(chaos);
  line(json::object{{"port", node.port()},
                    {"identity", node.identity()},
                    {"plain", node.plain_address()},
                    {"tls", node.tls_address()},
                    {"relay_url", o.tunnel ? json::value(node.relay_url()) : json::value(nullptr)}});
  std::atomic<bool> done{false};
  std::thread echo([&] {
    std::size_t seen = 0;
    while (!done) {
      node.wait_for([&](const std::vector<std::string>& all) { return all.size() > seen || done; },
                    std::chrono::milliseconds(200));
      auto all = node.received();
      for (; seen < all.size(); ++seen) line(json::object{{"received", all[seen]}});
    }
  });
  std::string text;
  while (std::getline(std::cin, text)) {
    boost::system::error_code ec;
    auto v = json::parse(text, ec);
    if (ec || !v.is_object()) continue;
    auto& obj = v.as_object();
    auto unsent = [](const char* what, bool sent) {
      if (!sent) line(json::object{{"unsent", what}});
    };
    if (auto* p = obj.if_contains("push"); p && p->is_string()) unsent("push", node.push_text(std::string(p->as_string())));
    if (auto* p = obj.if_contains("push_binary"); p && p->is_string())
      unsent("push_binary", node.push_binary(std::string(p->as_string())));
    if (obj.contains("close")) unsent("close", node.close_link());
    if (obj.contains("drop")) unsent("drop", node.drop_link());
  }
  done = true;
  echo.join();
  return 0;
}

}  // namespace marnox::testsupport
