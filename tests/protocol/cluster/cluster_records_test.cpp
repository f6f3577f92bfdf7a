// The cluster records as a node sends them and as the user interface sees them: node
// commands, peers and their metrics, the cluster status, pairing state and requests,
// adoption credentials, preferences, peer entries and discovered nodes.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../record_cases.hpp"
#include "marnox/protocol/cluster.hpp"

namespace marnox::protocol {
namespace cluster_records_test {
namespace {

using record_cases::expect_refuses;
using record_cases::expect_writes;

const std::string kId = "0b4ad1d6-6f31-4c52-9a43-6b7ad9a1c7e2";
const std::string kPeer = R"({"id":")" + kId + R"(","role":"leader","address":"10.0.0.2:9178","peer_address":"10.0.0.2:9179")";

std::string sample(const std::string& extra = "") {
  return R"({"at":"2026-01-02T03:04:05Z","cpu_pct":33.3,"mem_used":1,"mem_total":2,"swap_used":0,"swap_total":0,)"
         R"("net_rx_bps":1.5,"net_tx_bps":2,"disk_used":3,"disk_total":4,"logical_cpu_count":8)" +
         extra + "}";
}
std::string summary(const std::string& current) {
  return R"({"current":)" + current +
         R"(,"avg_cpu_pct":12,"avg_mem_pct":50.25,"avg_swap_pct":0,"avg_net_rx_bps":1,"avg_net_tx_bps":2,"sample_count":3})";
}

TEST(NodeCommandRecord, DefaultsArrayFormAndRefusals) {
  expect_writes<NodeCommand>({
      {R"({"name":"build","program":"make"})", R"({"name":"build","program":"make","args":[],"enabled":true})"},
      {R"({"enabled":false,"program":"ls","name":"l","args":["-l","/"],"description":"dropped"})",
       R"({"name":"l","program":"ls","args":["-l","/"],"enabled":false})"},
      {R"(["a","b"])", R"({"name":"a","program":"b","args":[],"enabled":true})"},
      {R"(["a","b",["x"],false])", R"({"name":"a","program":"b","args":["x"],"enabled":false})"},
      {R"({"name":"","program":""})", R"({"name":"","program":"","args":[],"enabled":true})"},
  });
  expect_refuses<NodeCommand>({
      {R"({"name":"a"})", "missing field `program`"},
      {R"({"name":"a","program":"b","name":"c"})", "duplicate field `name`"},
      {R"({"name":"a","program":"b","enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"a","program":"b","args":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"a","program":"b","args":[1]})", "invalid type: "},
      {R"("build")", "invalid type: string \"build\", expected struct NodeCommand"},
      {R"(["a"])", "invalid length 1, expected struct NodeCommand with 4 elements"},
      {R"(["a","b",[],true,5])", "invalid length 5, expected 4 elements in sequence"},
  });
}

TEST(NodeInfoRecord, OnlyTheFourRequiredKeysGiveEveryDefaultAndAll27KeysBack) {
  auto r = from_json<NodeInfo>(kPeer + "}");
  ASSERT_TRUE(r.has_value()) << r.error().what();
  EXPECT_TRUE(r->connected);
  EXPECT_FALSE(r->web_tls);
  EXPECT_EQ(r->client_artifact_count, 0u);
  EXPECT_TRUE(r->addresses.empty() && r->commands.empty() && r->daemon_platforms.empty());
  EXPECT_FALSE(r->metrics || r->storage || r->identity || r->tunnel_endpoint_id || r->last_heartbeat);
  const auto v = to_json_value(*r);
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.as_object().size(), 27u);
  EXPECT_EQ(to_json(*r),
            R"({"id":")" + kId +
                R"(","display_name":null,"role":"leader","address":"10.0.0.2:9178","peer_address":"10.0.0.2:9179",)"
                R"("connected":true,"last_heartbeat":null,"version":null,"platform":null,"addresses":[],)"
                R"("default_pty_shell":null,"default_session_user":null,"default_chat_dir":null,"chat_workspaces_dir":null,)"
                R"("daemon_hash":null,"commands":[],"build_date":null,"client_artifact_count":0,"daemon_platforms":[],)"
                R"("cli_version":null,"metrics":null,"storage":null,"web_tls":false,"identity":null,"identity_conflict":null,)"
                R"("tunnel_endpoint_id":null,"tunnel_relay_url":null})");
}

TEST(NodeInfoRecord, RefusesWhatBreaksItsRules) {
  const std::string id = R"({"id":")" + kId + R"(","role":"leader")";
  expect_refuses<NodeInfo>({
      {id + R"(,"address":"a"})", "missing field `peer_address`"},
      {id + "}", "missing field `address`"},
      {R"({"id":")" + kId + R"(","role":"follower","address":"a","peer_address":"b"})",
       "unknown variant `follower`, expected `leader`"},
      {kPeer + R"(,"connected":null})", "invalid type: null, expected a boolean"},
      {kPeer + R"(,"addresses":null})", "invalid type: null, expected a sequence"},
      {kPeer + R"(,"client_artifact_count":null})", "invalid type: null, expected u32"},
      {kPeer + R"(,"client_artifact_count":4294967296})", "invalid value: "},
      {kPeer + R"(,"client_artifact_count":-1})", "invalid value: "},
      {kPeer + R"(,"id":")" + kId + R"("})", "duplicate field `id`"},
      {kPeer + R"(,"metrics":{}})", "missing field `current`"},
      {kPeer + R"(,"storage":{"data_dir":"/d"}})", "missing field `used_bytes`"},
      {kPeer + R"(,"last_heartbeat":"yesterday"})", "invalid value: "},
  });
  // Null for the optional records is none; the largest u32 reads; unknown keys are skipped.
  auto r = from_json<NodeInfo>(kPeer + R"(,"metrics":null,"storage":null,"client_artifact_count":4294967295,)"
                                       R"("whatever":{"deep":[1,2]}})");
  ASSERT_TRUE(r.has_value()) << r.error().what();
  EXPECT_FALSE(r->metrics || r->storage);
  EXPECT_EQ(r->client_artifact_count, std::numeric_limits<std::uint32_t>::max());
}

TEST(NodeMetricsRecords, SingleFloatsAreRoundedAndWrittenShortest) {
  auto s = from_json<NodeMetricsSample>(sample());
  ASSERT_TRUE(s.has_value()) << s.error().what();
  EXPECT_EQ(s->cpu_pct, 33.3f);
  // On the node link the float keeps its own shortest text; in a value it is widened.
  EXPECT_EQ(to_json(*s),
            R"({"at":"2026-01-02T03:04:05Z","cpu_pct":33.3,"mem_used":1,"mem_total":2,"swap_used":0,"swap_total":0,)"
            R"("net_rx_bps":1.5,"net_tx_bps":2.0,"disk_used":3,"disk_total":4,"logical_cpu_count":8,"load_one":null,)"
            R"("runnable_tasks":null,"cpu_pressure_pct":null,"memory_pressure_pct":null,"io_pressure_pct":null,)"
            R"("kolm_workload_cpu_pct":null,"kolm_workload_mem_used":null})");
  const auto v = to_json_value(*s);
  EXPECT_EQ(v.at("cpu_pct").as_double(), static_cast<double>(33.3f));
  EXPECT_NE(v.at("cpu_pct").as_double(), 33.3);
  // An integer reads as a float; a non-finite one is written as null and does not read back.
  auto sum = from_json<NodeMetricsSummary>(summary(sample(R"(,"load_one":null,"cpu_pressure_pct":0.1)")));
  ASSERT_TRUE(sum.has_value()) << sum.error().what();
  EXPECT_EQ(sum->avg_cpu_pct, 12.0f);
  EXPECT_EQ(sum->current.cpu_pressure_pct, 0.1f);
  EXPECT_FALSE(sum->current.load_one);
  NodeMetricsSample bad = *s;
  bad.cpu_pct = std::numeric_limits<float>::infinity();
  bad.io_pressure_pct = std::numeric_limits<float>::quiet_NaN();
  const std::string text = to_json(bad);
  EXPECT_NE(text.find(R"("cpu_pct":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("io_pressure_pct":null)"), std::string::npos) << text;
  EXPECT_FALSE(from_json<NodeMetricsSample>(text).has_value());

  expect_refuses<NodeMetricsSample>({
      {sample(R"(,"mem_used":2)"), "duplicate field `mem_used`"},
      {R"({"at":"2026-01-02T03:04:05Z","cpu_pct":1})", "missing field `mem_used`"},
      {R"({"at":"2026-01-02T03:04:05Z","cpu_pct":null})", "invalid type: null, expected f32"},
      {R"({"at":"2026-01-02T03:04:05Z","cpu_pct":1,"mem_used":-1})", "invalid value: "},
      {R"({"at":"2026-01-02T03:04:05Z","cpu_pct":1,"mem_used":1.5})", "invalid type: "},
      {R"(["2026-01-02T03:04:05Z",1])", "invalid length 2, expected struct NodeMetricsSample with 18 elements"},
  });
  expect_refuses<NodeMetricsSummary>({
      {R"({"current":)" + sample() + R"(,"avg_cpu_pct":1,"avg_mem_pct":1,"avg_swap_pct":1,"avg_net_rx_bps":1,"avg_net_tx_bps":1})",
       "missing field `sample_count`"},
  });
}

TEST(ClusterInfoRecord, MinimalStatusTimesAndArrayForm) {
  auto c = from_json<ClusterInfo>(R"({"node_id":")" + kId + R"(","peers":[]})");
  ASSERT_TRUE(c.has_value()) << c.error().what();
  EXPECT_FALSE(c->web_tls);
  EXPECT_EQ(to_json_value(*c).as_object().size(), 22u);
  EXPECT_EQ(to_json(*c), R"({"node_id":")" + kId +
                             R"(","display_name":null,"peers":[],"version":null,"addresses":[],"default_pty_shell":null,)"
                             R"("default_session_user":null,"default_chat_dir":null,"chat_workspaces_dir":null,"daemon_hash":null,)"
                             R"("last_heartbeat":null,"commands":[],"build_date":null,"client_artifact_count":0,"daemon_platforms":[],)"
                             R"("cli_version":null,"metrics":null,"storage":null,"web_tls":false,"identity":null,)"
                             R"("tunnel_endpoint_id":null,"tunnel_relay_url":null})");
  // Offsets are applied; fractions are written only when they are not zero.
  struct TimeCase {
    std::string given, written;
  };
  for (const TimeCase& t : std::vector<TimeCase>{{"2026-05-01T12:00:00+02:00", "2026-05-01T10:00:00Z"},
                                                 {"2026-05-01T10:00:00.000Z", "2026-05-01T10:00:00Z"},
                                                 {"2026-05-01T10:00:00.120Z", "2026-05-01T10:00:00.120Z"}}) {
    auto r = from_json<ClusterInfo>(R"({"node_id":")" + kId + R"(","peers":[],"last_heartbeat":")" + t.given + R"("})");
    ASSERT_TRUE(r.has_value()) << t.given;
    EXPECT_EQ(to_json_value(*r).at("last_heartbeat").as_string(), t.written) << t.given;
  }
  auto arr = from_json<ClusterInfo>(R"([")" + kId + R"(",null,[]])");
  ASSERT_TRUE(arr.has_value()) << arr.error().what();
  EXPECT_TRUE(*arr == *c);
  expect_refuses<ClusterInfo>({
      {R"({"node_id":")" + kId + R"("})", "missing field `peers`"},
      {R"({"node_id":")" + kId + R"(","peers":[)" + kPeer + R"(,"role":"follower"}]})", "duplicate field `role`"},
      {R"({"node_id":")" + kId + R"(","peers":[],"addresses":null})", "invalid type: null, expected a sequence"},
      {R"([")" + kId + R"("])", "invalid length 2, expected struct ClusterInfo with 22 elements"},
      {"7", "invalid type: integer `7`, expected struct ClusterInfo"},
  });
}

TEST(PairingRecords, StatusDefaultsAndRequestForms) {
  auto st = from_json<PairingStatus>(R"({"state":"active"})");
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(to_json(*st),
            R"({"state":"active","kind":null,"single_use":false,"created_at":null,"expires_at":null,"locked_until":null})");
  expect_refuses<PairingStatus>({
      {R"({"kind":"custom"})", "missing field `state`"},
      {R"({"state":"paused"})", "unknown variant `paused`, expected one of `none`, `active`, `weak`, `expired`, `locked`"},
      {R"({"state":"none","kind":"typed"})", "unknown variant `typed`, expected `generated` or `custom`"},
      {R"("none")", "invalid type: string \"none\", expected struct PairingStatus"},
  });

  expect_writes<PairingSecretRequest>({
      {R"({"mode":"clear","secret":"ignored"})", R"({"mode":"clear"})"},
      {R"({"single_use":true,"mode":"generate"})", R"({"mode":"generate","expires_in_secs":null,"single_use":true})"},
      {R"({"mode":"generate","expires_in_secs":600,"single_use":false})",
       R"({"mode":"generate","expires_in_secs":600,"single_use":false})"},
      {R"({"mode":"custom","secret":"  two words  ","single_use":false,"extra":1})",
       R"({"mode":"custom","secret":"  two words  ","expires_in_secs":null,"single_use":false})"},
  });
  expect_refuses<PairingSecretRequest>({
      {R"({"single_use":true})", "missing field `mode`"},
      {R"({"mode":"Generate","single_use":true})", "unknown variant `Generate`, expected one of `generate`, `custom`, `clear`"},
      {R"({"mode":"generate"})", "missing field `single_use`"},
      {R"({"mode":"custom","single_use":true})", "missing field `secret`"},
      {R"({"mode":"custom","secret":"s"})", "missing field `single_use`"},
      {R"({"mode":"generate","single_use":true,"expires_in_secs":-5})", "invalid value: "},
      {R"({"mode":"generate","single_use":true,"expires_in_secs":1.5})", "invalid type: "},
      {R"({"mode":"clear","mode":"clear"})", "duplicate field `mode`"},
      {R"("clear")", "invalid type: string \"clear\", expected internally tagged enum PairingSecretRequest"},
  });
  // The secret never shows in diagnostic text.
  EXPECT_EQ(debug_text(PairingSecretRequest{PairingCustom{"hunter2", std::nullopt, true}}).find("hunter2"),
            std::string::npos);
}

TEST(AdoptionAndPeers, CredentialsPreferencesAndPeerEntries) {
  EXPECT_EQ(to_json(AdoptCredential{AdoptPairingCode{"ABCD-1234"}}), R"({"kind":"pairing_code","code":"ABCD-1234"})");
  EXPECT_EQ(to_json(AdoptCredential{AdoptToken{"tok"}}), R"({"kind":"token","token":"tok"})");
  EXPECT_EQ(debug_text(AdoptCredential{AdoptToken{"tok"}}).find("tok\""), std::string::npos);

  expect_writes<ClusterPreferences>({
      {"{}", R"({"values":{},"updated_at":0})"},
      {R"({"values":{"b":1,"a":{"z":true,"y":[{"d":1,"c":2}]},"b":2}})",
       R"({"values":{"a":{"y":[{"c":2,"d":1}],"z":true},"b":2},"updated_at":0})"},
      {R"({"updated_at":-7,"values":{"n":-3,"f":0.5,"big":18446744073709551615}})",
       R"({"values":{"big":18446744073709551615,"f":0.5,"n":-3},"updated_at":-7})"},
      {R"([{"k":"v"},5])", R"({"values":{"k":"v"},"updated_at":5})"},
  });
  expect_refuses<ClusterPreferences>({
      {R"({"values":null})", "invalid type: null, expected a map"},
      {R"({"updated_at":null})", "invalid type: null, expected i64"},
      {R"({"values":[]})", "invalid type: sequence, expected a map"},
      {R"({"updated_at":9223372036854775808})", "invalid value: "},
      {R"({"updated_at":1,"updated_at":2})", "duplicate field `updated_at`"},
      {R"("prefs")", "invalid type: string \"prefs\", expected struct ClusterPreferences"},
  });

  EXPECT_EQ(to_json(PeerEntry{}),
            R"({"node_id":null,"name":null,"addresses":[],"identity":null,"identity_updated_at":null})");
}

TEST(DiscoveredNodeRecord, AliasesOmittedSourceAndRoundTrip) {
  expect_writes<DiscoveredNode>({
      {R"({"address":"10.0.0.5:9178"})",
       R"({"address":"10.0.0.5:9178","hostname":null,"reachable":false,"is_kolm_daemon":false,)"
       R"("daemon_version":null,"display_name":null,"identity":null})"},
      {R"({"address":"a:1","tailscale_hostname":"nas","is_zet":true,"identity":null,"extra":[1]})",
       R"({"address":"a:1","hostname":"nas","reachable":false,"is_kolm_daemon":true,)"
       R"("daemon_version":null,"display_name":null,"identity":null})"},
      {R"({"address":"a:1","reachable":true,"source":"lan"})",
       R"({"address":"a:1","hostname":null,"reachable":true,"is_kolm_daemon":false,)"
       R"("daemon_version":null,"display_name":null,"identity":null,"source":"lan"})"},
  });
  expect_refuses<DiscoveredNode>({
      {R"({"hostname":"x"})", "missing field `address`"},
      {R"({"address":"a:1","tailscale_hostname":"x","hostname":"y"})", "duplicate field `hostname`"},
      {R"({"address":"a:1","is_kolm_daemon":true,"is_zet":false})", "duplicate field `is_kolm_daemon`"},
      {R"({"address":"a:1","reachable":null})", "invalid type: null, expected a boolean"},
      {R"({"address":5})", "invalid type: integer `5`, expected a string"},
  });
}

}  // namespace
}  // namespace cluster_records_test
}  // namespace marnox::protocol
