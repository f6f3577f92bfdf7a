// The team commands and messages end to end: marnox-headless connected to the simulated
// node over loopback, seen through its answers, its events, the frames the node received
// and the log file.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <boost/json.hpp>

#include "../route_expectations.hpp"
#include "marnox/protocol/teams.hpp"
#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox::testsupport::e2e;

namespace teams_headless_test {
namespace {

using namespace marnox::testsupport::digit_ids;  // "$A" and "$B"

const std::set<std::string> kTeamRequests = {"list_teams",        "create_team",        "spawn_worker",
                                             "delete_team",       "get_team_messages",  "relay_team_message",
                                             "update_team",       "list_agent_models"};

using Linked = DomainHost<&kTeamRequests>;

TEST(TeamCommandsHeadless, EachCommandQueuesItsExactFrameAndAnswersNull) {
  const std::vector<RequestCase> cases = {
      {
          .cmd = "list_teams",
          .args = R"({"teamId":"x","extra":[1]})",
          .frame = R"({"type":"list_teams"})",
          .name = "list_teams ignores extra keys",
      },
      {
          .cmd = "create_team",
          .args = R"({"name":"t","workingDir":"/w"})",
          .frame = R"({"type":"create_team","name":"t","working_dir":"/w","arguments":null,"project_id":null,"agent":null,"headless":false,"permission_mode":null,"node_id":null})",
          .name = "create_team bare",
      },
      {
          .cmd = "create_team",
          .args = R"({"name":"","workingDir":"","arguments":[],"projectId":"{11111111-1111-4111-8111-111111111111}","agent":{"model":"o3","kind":"codex","extra":1},"headless":true,"permissionMode":"acceptEdits","nodeId":"22222222222242228222222222222222"})",
          .frame = R"({"type":"create_team","name":"","working_dir":"","arguments":[],"project_id":"$A","agent":{"kind":"codex","args":null,"model":"o3"},"headless":false,"permission_mode":"accept_edits","node_id":"$B"})",
          .name = "create_team never headless, ids in lower case",
      },
      {
          .cmd = "create_team",
          .args = R"({"name":"t","workingDir":"/w","nodeId":"urn:uuid:22222222-2222-4222-8222-22222222222B","permissionMode":"plan","agent":null})",
          .frame = R"({"type":"create_team","name":"t","working_dir":"/w","arguments":null,"project_id":null,"agent":null,"headless":false,"permission_mode":"plan","node_id":"22222222-2222-4222-8222-22222222222b"})",
          .name = "create_team urn and capitals",
      },
      {
          .cmd = "spawn_worker",
          .args = R"({"teamId":"$A","workingDir":"/w","tier":" \u3000\t","permissionMode":"plan"})",
          .frame = R"({"type":"spawn_worker","team_id":"$A","working_dir":"/w","arguments":null,"name":null,"agent":null,"role":null,"tier":null,"permission_mode":null})",
          .name = "spawn_worker with a blank tier",
      },
      {
          .cmd = "spawn_worker",
          .args = R"({"teamId":"$A","workingDir":"/w","arguments":["-v"],"name":"n","agent":{"kind":"custom","command":"aider"},"role":"r","tier":"\u00a0Smart\n"})",
          .frame = R"({"type":"spawn_worker","team_id":"$A","working_dir":"/w","arguments":["-v"],"name":"n","agent":{"kind":"custom","command":"aider","args":null},"role":"r","tier":"deep","permission_mode":null})",
          .name = "spawn_worker with a tier between blanks",
      },
      {
          .cmd = "delete_team",
          .args = R"({"teamId":"$A"})",
          .frame = R"({"type":"delete_team","team_id":"$A"})",
          .name = "delete_team",
      },
      {
          .cmd = "get_team_messages",
          .args = R"({"teamId":"$A"})",
          .frame = R"({"type":"get_team_messages","team_id":"$A"})",
          .name = "get_team_messages",
      },
      {
          .cmd = "relay_team_message",
          .args = R"({"teamId":"$A","fromSessionId":"$B","payload":""})",
          .frame = R"({"type":"relay_team_message","team_id":"$A","from_session_id":"$B","to_session_id":null,"payload":""})",
          .name = "relay_team_message to the team",
      },
      {
          .cmd = "relay_team_message",
          .args = R"({"teamId":"$A","fromSessionId":"$B","toSessionId":"$A","payload":"hi \"there\""})",
          .frame = R"({"type":"relay_team_message","team_id":"$A","from_session_id":"$B","to_session_id":"$A","payload":"hi \"there\""})",
          .name = "relay_team_message to one",
      },
      {
          .cmd = "update_team",
          .args = R"({"teamId":"$A"})",
          .frame = R"({"type":"update_team","team_id":"$A","name":null,"leader_instructions":null,"worker_instructions":null,"permission_mode":null,"summary":null})",
          .name = "update_team with only the team",
      },
      {
          .cmd = "update_team",
          .args = R"({"teamId":"$A","name":"n","leaderInstructions":"l","workerInstructions":"w","permissionMode":"accept-edits","summary":"s"})",
          .frame = R"({"type":"update_team","team_id":"$A","name":"n","leader_instructions":"l","worker_instructions":"w","permission_mode":"accept_edits","summary":"s"})",
          .name = "update_team with everything",
      },
      {
          .cmd = "list_agent_models",
          .args = R"({})",
          .frame = R"({"type":"list_agent_models","provider":null,"refresh":false,"node_id":null})",
          .name = "list_agent_models bare",
      },
      {
          .cmd = "list_agent_models",
          .args = R"({"provider":"claude","refresh":true,"nodeId":"not-a-uuid"})",
          .frame = R"({"type":"list_agent_models","provider":"claude","refresh":true,"node_id":"not-a-uuid"})",
          .name = "list_agent_models passes the node id through",
      },
      {
          .cmd = "list_agent_models",
          .args = R"({"refresh":null})",
          .frame = R"({"type":"list_agent_models","provider":null,"refresh":false,"node_id":null})",
          .name = "list_agent_models with a null flag",
      },
  };
  Linked l;
  l.connect();
  l.expect_requests(cases, expand);
}

TEST(TeamCommandsHeadless, AFailedCallSendsNothingAndNamesTheFirstFault) {
  const std::vector<marnox::testsupport::RefusalCase> cases = {
      // Arguments are read in their order; the first that cannot be read ends the call.
      {"create_team", R"({})", "invalid args `name` for command `create_team`: command create_team missing required key name"},
      {"create_team", R"({"name":"t"})",
       "invalid args `workingDir` for command `create_team`: command create_team missing required key workingDir"},
      {"create_team", R"({"name":null,"workingDir":"/w"})",
       "invalid args `name` for command `create_team`: invalid type: null, expected a string"},
      {"create_team", R"({"name":"t","workingDir":"/w","arguments":"-v"})",
       "invalid args `arguments` for command `create_team`: invalid type: string \"-v\", expected a sequence"},
      {"create_team", R"({"name":"t","workingDir":"/w","agent":{"kind":"Claude"}})",
       "invalid args `agent` for command `create_team`: unknown variant `Claude`, expected one of `claude`, `codex`, "
       "`opencode`, `openrouter`, `copilot`, `llama`, `custom`"},
      {"create_team", R"({"name":"t","workingDir":"/w","agent":{"kind":6,"command":"aider"}})",
       "invalid args `agent` for command `create_team`: invalid type: integer `6`, expected variant identifier"},
      {"create_team", R"({"name":"t","workingDir":"/w","agent":["claude",null,null,1]})",
       "invalid args `agent` for command `create_team`: invalid length 3, expected fewer elements in array"},
      // Then the conversions: project id, node id, permission mode.
      {"create_team", R"({"name":"t","workingDir":"/w","projectId":"p","nodeId":"n","permissionMode":"x"})", uuid_error("p")},
      {"create_team", R"({"name":"t","workingDir":"/w","projectId":"$A","nodeId":"n","permissionMode":"x"})", uuid_error("n")},
      {"create_team", R"({"name":"t","workingDir":"/w","projectId":""})", uuid_error("")},
      {"create_team", R"({"name":"t","workingDir":"/w","nodeId":""})", uuid_error("")},
      {"create_team", R"({"name":"t","workingDir":"/w","permissionMode":"AcceptEdits"})",
       "unknown permission mode: AcceptEdits"},
      {"create_team", R"({"name":"t","workingDir":"/w","permissionMode":""})", "unknown permission mode: "},
      {"spawn_worker", R"({"teamId":"t","workingDir":"/w","tier":"huge"})", uuid_error("t")},
      {"spawn_worker", R"({"teamId":"$A","workingDir":"/w","tier":"huge"})", "unknown model tier: huge"},
      {"spawn_worker", R"({"teamId":"$A","workingDir":"/w","tier":" fast!\n"})", "unknown model tier:  fast!\n"},
      {"spawn_worker", R"({"teamId":"$A","tier":"huge"})",
       "invalid args `workingDir` for command `spawn_worker`: command spawn_worker missing required key workingDir"},
      {"delete_team", R"({})", "invalid args `teamId` for command `delete_team`: command delete_team missing required key teamId"},
      {"delete_team", R"({"teamId":""})", uuid_error("")},
      {"get_team_messages", R"({"teamId":5})",
       "invalid args `teamId` for command `get_team_messages`: invalid type: integer `5`, expected a string"},
      {"relay_team_message", R"({"teamId":"$A","fromSessionId":"$B","toSessionId":"$A"})",
       "invalid args `payload` for command `relay_team_message`: command relay_team_message missing required key payload"},
      {"relay_team_message", R"({"teamId":"x","fromSessionId":"y","toSessionId":"z","payload":""})", uuid_error("x")},
      {"relay_team_message", R"({"teamId":"$A","fromSessionId":"y","toSessionId":"z","payload":""})", uuid_error("y")},
      {"relay_team_message", R"({"teamId":"$A","fromSessionId":"$B","toSessionId":"z","payload":""})", uuid_error("z")},
      {"update_team", R"({"teamId":"x","permissionMode":"Plan"})", uuid_error("x")},
      {"update_team", R"({"teamId":"$A","permissionMode":"Plan"})", "unknown permission mode: Plan"},
      {"list_agent_models", R"({"refresh":"yes"})",
       "invalid args `refresh` for command `list_agent_models`: invalid type: string \"yes\", expected a boolean"},
  };
  Linked l;
  l.connect();
  l.expect_refusals_before(cases, expand, "list_teams", "list_teams");
}

TEST(TeamCommandsHeadless, WithoutALinkEveryCommandFailsAndNothingIsSent) {
  const std::string no_link = "not connected to daemon";
  const std::vector<marnox::testsupport::RefusalCase> calls = {
      {"list_teams", "{}", no_link},
      {"create_team", R"({"name":"t","workingDir":"/w"})", no_link},
      {"spawn_worker", R"({"teamId":"$A","workingDir":"/w"})", no_link},
      {"delete_team", R"({"teamId":"$A"})", no_link},
      {"get_team_messages", R"({"teamId":"$A"})", no_link},
      {"relay_team_message", R"({"teamId":"$A","fromSessionId":"$B","payload":"p"})", no_link},
      {"update_team", R"({"teamId":"$A"})", no_link},
      {"list_agent_models", "{}", no_link},
  };
  Linked l;
  marnox::testsupport::expect_refusals(l.host, calls, expand);
  // A conversion still comes first.
  auto r = l.host.call("delete_team", json::object{{"teamId", "x"}});
  EXPECT_EQ(r.error, uuid_error("x"));
  EXPECT_TRUE(l.node.received().empty());
}

TEST(TeamEventsHeadless, TheNodesAnswersBecomeTheirEvents) {
  Linked l;
  l.connect();
  l.node.teams().set_models({protocol::ModelInfo{"claude", "m1", "M1", protocol::ModelTier::Deep, 200000,
                                                 protocol::ModelSource::Curated, true},
                             protocol::ModelInfo{"codex", "m2", "M2", protocol::ModelTier::Fast, std::nullopt,
                                                 protocol::ModelSource::Provider, false}});
  ASSERT_TRUE(l.host.call("create_team", json::parse(R"({"name":"crew","workingDir":"/srv","permissionMode":"plan"})")).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-created"));
  const auto teams = l.node.teams().teams();
  ASSERT_EQ(teams.size(), 1u);
  const protocol::Team& team = teams[0];
  const std::string team_id = team.id.to_string();
  auto created = l.last("kolm:team-created");
  EXPECT_TRUE(keys_sorted(created.payload));
  EXPECT_EQ(protocol::from_json_value<protocol::Team>(created.payload.at("team")).value(), team);
  EXPECT_EQ(created.payload.at("leader_session").at("id"), team.leader_session_id.to_string().c_str());
  EXPECT_EQ(created.payload.at("team").at("permission_mode"), "plan");

  ASSERT_TRUE(l.host.call("spawn_worker", json::object{{"teamId", team_id}, {"workingDir", "/srv/w"}, {"tier", "max"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:worker-spawned"));
  auto spawned = l.last("kolm:worker-spawned");
  EXPECT_TRUE(keys_sorted(spawned.payload));
  const auto worker = spawned.payload.at("worker_session").at("id").as_string();
  EXPECT_EQ(spawned.payload.at("team").at("worker_session_ids"), json::array{worker});

  const std::string leader = team.leader_session_id.to_string();
  ASSERT_TRUE(l.host.call("relay_team_message", json::object{{"teamId", team_id}, {"fromSessionId", leader}, {"payload", "go"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-message-delivery"));
  auto message = l.last("kolm:team-message");
  EXPECT_EQ(message.payload.at("message").at("payload"), "go");
  EXPECT_TRUE(message.payload.at("message").at("to_session_id").is_null());
  EXPECT_EQ(json::serialize(l.last("kolm:team-message-delivery").payload),
            R"({"delivered":[")" + std::string(worker) + R"("],"message_id":)" +
                json::serialize(message.payload.at("message").at("id")) + R"(,"team_id":")" + team_id +
                R"(","undelivered":[]})");

  ASSERT_TRUE(l.host.call("get_team_messages", json::object{{"teamId", team_id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-message-history"));
  EXPECT_EQ(l.last("kolm:team-message-history").payload.at("messages"), json::array{message.payload.at("message")});

  ASSERT_TRUE(l.host.call("update_team", json::object{{"teamId", team_id}, {"summary", "half done"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-updated"));
  EXPECT_EQ(l.last("kolm:team-updated").payload.at("team").at("final_result"), "half done");

  ASSERT_TRUE(l.host.call("list_teams").ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-list"));
  EXPECT_EQ(l.last("kolm:team-list").payload.at("teams").as_array().size(), 1u);

  ASSERT_TRUE(l.host.call("list_agent_models", json::object{{"provider", "claude"}, {"nodeId", "n-1"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:agent-model-list"));
  auto models = l.last("kolm:agent-model-list").payload;
  EXPECT_TRUE(keys_sorted(models));
  EXPECT_TRUE(models.at("error").is_null());  // the node left it out
  EXPECT_EQ(models.at("node_id"), "n-1");
  EXPECT_EQ(json::serialize(models.at("models")),
            R"([{"context_window":200000,"id":"m1","label":"M1","provider":"claude","recommended":true,"source":"curated","tier":"deep"}])");

  l.node.push_text(l.node.teams().text_of(l.node.teams().worker_result(team.id, protocol::Uuid::parse(std::string(worker)).value(),
                                                                        std::nullopt, "all green",
                                                                        protocol::WorkerReportSource::StopHookFallback)));
  ASSERT_TRUE(l.host.wait_event("kolm:team-worker-result-received"));
  EXPECT_EQ(json::serialize(l.last("kolm:team-worker-result-received").payload),
            R"({"reported_count":1,"reported_via":"stop_hook_fallback","result":"all green","success":null,"team_id":")" +
                team_id + R"(","total_workers":1,"worker_session_id":")" + std::string(worker) + R"("})");

  ASSERT_TRUE(l.host.call("delete_team", json::object{{"teamId", team_id}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-deleted"));
  EXPECT_EQ(json::serialize(l.last("kolm:team-deleted").payload), R"({"team_id":")" + team_id + R"("})");
  EXPECT_TRUE(l.node.teams().teams().empty());
}

TEST(TeamEventsHeadless, ArrayFormsAndIndexTagsFromTheNodeReadTheSame) {
  Linked l;
  l.connect();
  l.node.teams().set_form({true, true});
  ASSERT_TRUE(l.host.call("create_team", json::parse(R"({"name":"t","workingDir":"/w","agent":{"kind":"llama","model":"q"}})")).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-created"));
  const auto team = l.node.teams().teams().at(0);
  EXPECT_EQ(protocol::server_message_text(server::TeamUpdated{team}).find(R"("kind":"llama")") != std::string::npos, true);
  EXPECT_EQ(l.node.teams().text_of(server::TeamUpdated{team}).find(R"("kind":5)") != std::string::npos, true);
  EXPECT_EQ(json::serialize(l.last("kolm:team-created").payload.at("team").at("leader_agent")),
            R"({"args":null,"kind":"llama","model":"q"})");
  ASSERT_TRUE(l.host.call("spawn_worker", json::object{{"teamId", team.id.to_string()}, {"workingDir", "/w"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:worker-spawned"));
  const auto spawned = l.last("kolm:worker-spawned").payload;
  const auto worker = spawned.at("worker_session").at("id").as_string();
  EXPECT_EQ(json::serialize(spawned.at("team").at("worker_agents")),
            R"({")" + std::string(worker) + R"(":{"args":null,"kind":"llama","model":"q"}})");
}

TEST(TeamEventsHeadless, TheNodeTrustsNoSenderTheClientNames) {
  Linked l;
  l.connect();
  protocol::Team team = marnox::testsupport::SimTeams::make("crew");
  const auto worker = marnox::testsupport::SimSessions::random_id();
  const auto offline = marnox::testsupport::SimSessions::random_id();
  team.worker_session_ids = {worker, offline};
  l.node.teams().add(team);
  l.node.teams().set_unreachable({offline});
  const std::string team_id = team.id.to_string();
  // A sender that is no member of the team: the node refuses, and says so in a text
  // without any id, which reaches the user interface as a node error.
  ASSERT_TRUE(l.host.call("relay_team_message", json::object{{"teamId", team_id}, {"fromSessionId", kB}, {"payload", "x"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:error"));
  EXPECT_EQ(l.last("kolm:error").payload.at("message"), "sender is not a member of the team");
  ASSERT_TRUE(l.host.call("relay_team_message", json::object{{"teamId", team_id},
                                                              {"fromSessionId", team.leader_session_id.to_string()},
                                                              {"payload", "x"}}).ok);
  ASSERT_TRUE(l.host.wait_event("kolm:team-message-delivery"));
  auto receipt = l.last("kolm:team-message-delivery").payload;
  EXPECT_EQ(receipt.at("delivered"), json::array{json::string(worker.to_string())});
  EXPECT_EQ(receipt.at("undelivered"), json::array{json::string(offline.to_string())});
  EXPECT_EQ(l.node.teams().ids_received("from_session_id"),
            (std::vector<std::string>{kB, team.leader_session_id.to_string()}));
  EXPECT_EQ(l.node.teams().messages(team.id).size(), 1u);
}

TEST(TeamEventsHeadless, UnaskedLifecycleMessagesReachTheirEvents) {
  Linked l;
  l.connect();
  const std::string team = R"({"id":"$A","name":"t","leader_session_id":"$B","status":"active","created_at":"2026-01-02T03:04:05Z","last_active":"2026-01-02T03:04:05Z"})";
  struct Case {
    std::string frame;
    const char* event;
    std::string payload;  // the part of the payload checked: its keys in order
  };
  const std::vector<Case> cases = {
      {R"({"type":"team_created","team":)" + team + "}", "kolm:team-created", "leader_session,team"},
      {R"({"type":"team_updated","team":)" + team + "}", "kolm:team-updated", "team"},
      {R"({"type":"team_list","teams":[]})", "kolm:team-list", "teams"},
      {R"({"type":"team_message_history","team_id":"$A","messages":[]})", "kolm:team-message-history", "messages,team_id"},
      {R"({"type":"team_deleted","team_id":"$A"})", "kolm:team-deleted", "team_id"},
      {R"({"type":"worker_result_received","team_id":"$A","worker_session_id":"$B","reported_count":1,"total_workers":2})",
       "kolm:team-worker-result-received",
       "reported_count,reported_via,result,success,team_id,total_workers,worker_session_id"},
      {R"({"type":"agent_model_list","models":[],"fetched_at":"2026-01-02T05:04:05+02:00"})", "kolm:agent-model-list",
       "error,fetched_at,models,node_id,provider"},
      {R"({"type":"team_message_delivery","team_id":"$A","message_id":"$B","delivered":[],"undelivered":[]})",
       "kolm:team-message-delivery", "delivered,message_id,team_id,undelivered"},
  };
  for (const auto& c : cases) l.node.push_text(expand(c.frame));
  l.sync();
  auto ev = l.routed();
  ASSERT_EQ(ev.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].event);
    EXPECT_EQ(ev[i].name, cases[i].event);
    std::string keys;
    for (const auto& kv : ev[i].payload.as_object()) keys += (keys.empty() ? "" : ",") + std::string(kv.key());
    EXPECT_EQ(keys, cases[i].payload);
    EXPECT_TRUE(keys_sorted(ev[i].payload));
  }
  EXPECT_TRUE(ev[0].payload.at("leader_session").is_null());
  EXPECT_EQ(ev[0].payload.at("team").at("updated_at"), "1970-01-01T00:00:00Z");
  EXPECT_EQ(ev[5].payload.at("reported_via"), "explicit");
  EXPECT_EQ(ev[6].payload.at("fetched_at"), "2026-01-02T03:04:05Z");
}

TEST(TeamEventsHeadless, OrchestrationAnswersGiveOnlyTheDebugLineAndBadFramesAreDropped) {
  HeadlessHost::Options o;
  o.env["SPDLOG_LEVEL"] = "debug";
  Linked l(std::move(o));
  l.connect();
  const std::vector<std::string> unrouted = {
      R"({"type":"handoff_result","team_id":"$A","worker_session_id":"$B","completed":false})",
      R"({"type":"worker_assigned","team_id":"$A","queued":true,"queue_position":0})",
      R"({"type":"team_leader_refresh_scheduled","team_id":"$A","leader_session_id":"$B","delay_ms":5})",
      R"({"type":"team_roster","team_id":"$A","members":[{"session_id":"$B","is_leader":true,"agent":{"kind":6,"command":"c"},"state":"idle"}]})",
      R"({"type":"team_merge_result","team_id":"$A","target_branch":"main","dry_run":true,"entries":[]})",
      R"({"type":"team_wait_result","team_id":"$A","completed_workers":[],"pending_workers":["$B"],"timed_out":true})",
      R"({"type":"team_inbox","team_id":"$A","session_id":"$B","messages":[],"next_seq":0})",
  };
  const std::vector<std::string> bad = {
      R"({"type":"team_list","teams":[{"id":"$A","name":"t","leader_session_id":"$B","status":"paused","created_at":"2026-01-02T03:04:05Z","last_active":"2026-01-02T03:04:05Z"}]})",
      R"({"type":"team_deleted","team_id":"$A","team_id":"$B"})",
      R"({"type":"team_updated","team":{"id":"$A","name":"t","leader_session_id":"$B","status":"active","created_at":"2026-01-02T03:04:05Z","last_active":"2026-01-02T03:04:05Z","worker_meta":null}})",
  };
  for (const auto& f : unrouted) l.node.push_text(expand(f));
  for (const auto& f : bad) l.node.push_text(expand(f));
  l.node.push_text(expand(R"({"type":"team_deleted","team_id":"$A"})"));
  l.sync();
  EXPECT_EQ(names_of(l.routed()), (std::vector<std::string>{"kolm:team-deleted", "kolm:notes-changed"}));
  l.expect_logged_drops(unrouted.size(), bad.size());
}

}  // namespace

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kTeamsSpecialRoutes{
    // Raised under another name, or with another payload.
    {"worker_result_received", marnox::tables::Kind::Rule, "kolm:team-worker-result-received"},
    // No event, with a debug line.
    {marnox::tables::Kind::Unrouted,
     {"handoff_result", "worker_assigned", "team_leader_refresh_scheduled", "team_roster", "team_merge_result",
      "team_wait_result", "team_inbox"}},
};
}  // namespace
}  // namespace teams_headless_test
