// The dispatcher: routing rows, payload rules, cached session state and reply slots.
#include <boost/json/serialize.hpp>

#include <set>

#include "link_fixture.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/node_routing.hpp"
#include "marnox/app/remote_diagnostics.hpp"
#include "marnox/app/snapshot.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/updates.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace marnox::app::test;
namespace json = boost::json;

namespace {

// A cached session with this id (uuid(n)), name and tags.
protocol::SessionInfo session_record(int n, std::optional<std::string> name, std::vector<std::string> tags = {}) {
  protocol::SessionInfo s;
  s.id = uuid(n);
  s.name = std::move(name);
  s.tags = std::move(tags);
  return s;
}

struct Dispatch : ::testing::Test {
  std::shared_ptr<AppState> state = fresh_state();
  EventLog log;

  void feed(const std::string& text) {
    auto msg = protocol::decode_server_message(text);
    ASSERT_TRUE(msg.has_value()) << text << ": " << msg.error().what();
    run(ws::dispatch_event(ws::LinkContext{log.emitter(), state, 1}, std::move(*msg)));
  }
};

// name: the one event expected (empty: none); payload: its exact JSON text.
struct RowCase {
  std::string frame;
  std::string event;
  std::string payload;
};

TEST_F(Dispatch, RowsGiveTheirEventAndPayload) {
  const std::string s1 = uuid_text(1), p1 = uuid_text(2);
  const std::vector<RowCase> cases = {
      // The rule: every field, absent optionals as null, keys sorted, no "type".
      {R"({"type":"session_completed","session_id":")" + s1 + R"("})", "kolm:session-completed",
       R"({"exit_code":null,"session_id":")" + s1 + R"("})"},
      {R"({"type":"chat_deleted","chat_id":")" + s1 + R"("})", "kolm:chat-deleted", R"({"chat_id":")" + s1 + R"("})"},
      {R"({"type":"notes_changed"})", "kolm:notes-changed", "{}"},
      {R"({"type":"note_error","message":"m"})", "kolm:note-error",
       R"({"message":"m","node_id":null,"path":null,"request_id":null})"},
      {R"({"type":"company_action_result","request_id":"r","company_id":")" + s1 + R"(","ok":true,"message":"x"})",
       "kolm:company-action-result",
       R"({"company_id":")" + s1 + R"(","message":"x","number":null,"ok":true,"request_id":"r"})"},
      // Renamed rows.
      {R"({"type":"fs_text_content","node_id":"n","path":"/a","content":"c","sha256":"h"})", "kolm:fs-text",
       R"({"content":"c","node_id":"n","path":"/a","sha256":"h"})"},
      {R"({"type":"git_diff_result","project_id":")" + p1 + R"(","path":"a","staged":false,"patch":"p"})",
       "kolm:git-diff", R"({"patch":"p","path":"a","project_id":")" + p1 + R"(","staged":false})"},
      {R"({"type":"open_router_settings_error","message":"m"})", "kolm:openrouter-settings-error",
       R"({"message":"m"})"},
      // Bytes as Base64 text under data_base64; empty bytes are an empty text.
      {R"({"type":"project_file_binary","project_id":")" + p1 + R"(","path":"a","data":"AAEC","mime":"x","sha256":"h"})",
       "kolm:project-file-binary",
       R"({"data_base64":"AAEC","mime":"x","path":"a","project_id":")" + p1 + R"(","sha256":"h"})"},
      {R"({"type":"fs_binary_content","node_id":"n","path":"a","data":"","mime":"x","sha256":"h"})", "kolm:fs-binary",
       R"({"data_base64":"","mime":"x","node_id":"n","path":"a","sha256":"h"})"},
      {R"({"type":"note_binary","node_id":"n","path":"a/\u00e9 \"b\"","data":"/+8=","mime":"x","sha256":"h"})",
       "kolm:note-binary", R"({"data_base64":"/+8=","mime":"x","node_id":"n","path":"a/)" "\u00e9" R"( \"b\"","sha256":"h"})"},
      // The record alone, in its own form: its keys at the top, an absent source as null.
      {R"({"type":"open_router_settings","settings":{"api_key_set":false}})", "kolm:openrouter-settings",
       R"({"api_key_set":false,"api_key_source":null})"},
      {R"({"type":"open_router_settings","settings":{"api_key_source":"environment","api_key_set":true}})",
       "kolm:openrouter-settings", R"({"api_key_set":true,"api_key_source":"environment"})"},
      // Node action acknowledgements share one event with a fixed action.
      {R"({"type":"tunnel_setup_ack","ok":true,"message":"done"})", "kolm:cluster-action-ack",
       R"({"action":"enable_tunnel_cluster","message":"done","ok":true})"},
      {R"({"type":"tls_setup_ack","node_id":"n1","ok":false,"message":"m"})", "kolm:cluster-action-ack",
       R"({"action":"enable_tls","message":"m","node_id":"n1","ok":false})"},
      {R"({"type":"daemon_restart_ack","node_id":"n1","ok":true,"message":"m"})", "kolm:cluster-action-ack",
       R"({"action":"restart_node_daemon","message":"m","node_id":"n1","ok":true})"},
      // Texts keep their escapes: quotes, control characters, a solidus and non-ASCII text.
      {R"({"type":"tls_setup_ack","node_id":null,"ok":true,"message":"a \"q\"\n\t\u0001\u001f/\u00e9\ud83d\ude00"})",
       "kolm:cluster-action-ack",
       R"({"action":"enable_tls","message":"a \"q\"\n\t\u0001\u001f/)" "\u00e9\U0001F600" R"(","node_id":null,"ok":true})"},
      // Notices go out in their own form: absent detail and session id are left out.
      {R"({"type":"client_notice","notice":{"level":"warning","code":"output_lagged","message":"slow"}})",
       "kolm:client-notice", R"({"code":"output_lagged","level":"warning","message":"slow"})"},
      {R"({"type":"daemon_log","node_id":"n","lines":["a","b"]})", "kolm:daemon-log",
       R"({"lines":["a","b"],"node_id":"n"})"},
      // The two node errors.
      {R"({"type":"unsupported_request","request_type":"x","message":"m"})", "kolm:error",
       R"({"message":"m","request_type":"x"})"},
      {R"({"type":"error","message":""})", "kolm:error", R"({"message":""})"},
      // Unrouted and silent rows raise nothing.
      {R"({"type":"output","session_id":")" + s1 + R"(","data":"x"})", "", ""},
      {R"({"type":"leader_changed","leader_id":")" + s1 + R"(","term":3})", "", ""},
      {R"({"type":"client_list","clients":[]})", "", ""},
      {R"({"type":"app_log","client_id":"c"})", "", ""},
      {R"({"type":"auth_result","success":true})", "", ""},
      {R"({"type":"something_new","x":1})", "", ""},
  };
  for (const auto& c : cases) {
    log.events.clear();
    feed(c.frame);
    auto all = log.all();
    if (c.event.empty()) {
      EXPECT_TRUE(all.empty()) << c.frame << " raised " << (all.empty() ? "" : all[0].name);
      continue;
    }
    ASSERT_EQ(all.size(), 1u) << c.frame;
    EXPECT_EQ(all[0].name, c.event) << c.frame;
    EXPECT_EQ(all[0].text, c.payload) << c.frame;
  }
}

TEST_F(Dispatch, WholeMessageRowsCarryTheMessageWithItsType) {
  feed(R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})");
  auto all = log.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "kolm:plugin-log");
  EXPECT_EQ(all[0].text, R"({"type":"plugin_log","node_id":"n","plugin_id":"p","text":"t"})");
}

TEST_F(Dispatch, DaemonUpdateAckRaisesBothEventsInOrder) {
  feed(R"({"type":"daemon_update_ack","node_id":"n1","ok":true,"message":"m"})");
  auto all = log.all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "kolm:daemon-update-ack");
  EXPECT_EQ(all[0].text, R"({"message":"m","node_id":"n1","ok":true})");
  EXPECT_EQ(all[1].name, "kolm:cluster-action-ack");
  EXPECT_EQ(all[1].text, R"({"action":"update_node_daemon","message":"m","node_id":"n1","ok":true})");
}

TEST_F(Dispatch, FailedEmitsAreIgnored) {
  log.refuse = true;
  feed(R"({"type":"chat_deleted","chat_id":")" + uuid_text(1) + R"("})");
  feed(R"({"type":"daemon_update_ack","node_id":"n1","ok":true,"message":"m"})");
  EXPECT_TRUE(log.all().empty());
}

TEST_F(Dispatch, KilledAndUnknownCompleteTheKillAndCleanTheCache) {
  for (const char* tag : {"session_killed", "session_unknown"}) {
    SCOPED_TRACE(tag);
    log.events.clear();
    const auto id = uuid(7);
    {
      auto cache = state->session_cache.write_blocking();
      cache->clear();
      cache->push_back(session_record(7, "a"));
      cache->push_back(session_record(8, "b"));
      cache->push_back(session_record(7, "dup"));
      state->attached_sessions.write_blocking()->insert(id);
    }
    auto rx = run(state->room<app::sessions::Replies>().kills.park(id));
    feed(std::string(R"({"type":")") + tag + R"(","session_id":")" + uuid_text(7) + R"("})");
    auto got = run(rx.recv(1s));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->has_value());
    auto cache = state->session_cache.read_blocking();
    ASSERT_EQ(cache->size(), 1u);
    EXPECT_EQ((*cache)[0].name, "b");
    EXPECT_FALSE(state->attached_sessions.read_blocking()->contains(id));
    auto all = log.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "kolm:session-killed");
    EXPECT_EQ(all[0].text, R"({"session_id":")" + uuid_text(7) + R"("})");
  }
}

TEST_F(Dispatch, AttachedAndDetachedTrackTheSet) {
  feed(R"({"type":"attached","session_id":")" + uuid_text(3) + R"("})");
  EXPECT_TRUE(state->attached_sessions.read_blocking()->contains(uuid(3)));
  feed(R"({"type":"detached","session_id":")" + uuid_text(3) + R"("})");
  EXPECT_FALSE(state->attached_sessions.read_blocking()->contains(uuid(3)));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"kolm:attached", "kolm:detached"}));
}

// The cache keeps records and writes them only for a snapshot: each must come out byte for
// byte as the list's event gave it, and a claim applied to a cached record as the node's own
// record with that claim would be.
TEST_F(Dispatch, ASnapshotWritesCachedSessionsAsTheirEventsDid) {
  const auto session = [](int n, const std::string& extra) {
    return R"({"id":")" + uuid_text(n) +
           R"(","mode":"pty","working_dir":"/w","created_at":"2026-01-02T03:04:05Z",)"
           R"("last_active":"2026-01-02T03:04:06.5Z","attached_clients":1)" +
           extra + "}";
  };
  const std::string plain = session(1, "");
  const std::string rich = session(
      2, R"(,"name":"n\"\u00e9\n","model":"m","node_id":")" + uuid_text(3) +
             R"(","kind":{"type":"shell","command":"bash","args":["-l"]},"tags":["b","a"],)"
             R"("dev_server":{"port":3000,"bound_host":"0.0.0.0","urls":[{"kind":"lan","url":"http://h:3000"}]},)"
             R"("owner":{"device":"d","team_shared":true},"pty_cols":80,"pty_rows":24,"agent_working":true)");
  const auto snapshot_sessions = [&] {
    const std::string text = protocol::to_json(run(connection_snapshot(state)));
    return text.substr(text.find(R"("sessions":)"));
  };
  feed(R"({"type":"session_list","sessions":[)" + plain + "," + rich + "]}");
  ASSERT_EQ(log.count("kolm:session-list"), 1u);
  EXPECT_EQ(snapshot_sessions(), log.named("kolm:session-list")[0].text.substr(1));

  const std::string claim = R"("claimed_by":"c","claim_id":"k","claim_holder":{"user":"u"})";
  feed(R"({"type":"session_claimed","session_id":")" + uuid_text(2) + R"(",)" + claim + "}");
  const std::string claimed = snapshot_sessions();
  feed(R"({"type":"session_updated","session":)" + rich.substr(0, rich.size() - 1) + "," + claim + "}}");
  const auto updated = log.named("kolm:session-updated");
  ASSERT_EQ(updated.size(), 1u);
  const std::string record = updated[0].text.substr(std::string(R"({"session":)").size());
  EXPECT_EQ(claimed, snapshot_sessions());
  EXPECT_NE(claimed.find(record.substr(0, record.size() - 1)), std::string::npos) << claimed;
}

TEST_F(Dispatch, TagsUpdateTheFirstCachedEntryAndAlwaysEmit) {
  {
    auto cache = state->session_cache.write_blocking();
    cache->push_back(session_record(4, std::nullopt, {"old"}));
    cache->push_back(session_record(4, std::nullopt, {"second"}));
  }
  feed(R"({"type":"session_tags_updated","session_id":")" + uuid_text(4) + R"(","tags":["a","b"]})");
  feed(R"({"type":"session_tags_updated","session_id":")" + uuid_text(5) + R"(","tags":[]})");
  auto cache = state->session_cache.read_blocking();
  EXPECT_EQ((*cache)[0].tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*cache)[1].tags, (std::vector<std::string>{"second"}));
  EXPECT_EQ(log.count("kolm:session-tags-updated"), 2u);
}

TEST_F(Dispatch, ChunksReachTheirWaiterWithTheEndFlag) {
  struct ChunkCase {
    std::string frame;
    bool eof;
    std::uint64_t total;
  };
  // "AAEC" is 3 bytes.
  const std::vector<ChunkCase> cases = {
      {R"({"type":"report_attachment_chunk","request_id":"r","offset":7,"total":10,"mime":"x","data":"AAEC"})", true, 10},
      {R"({"type":"report_attachment_chunk","request_id":"r","offset":6,"total":10,"mime":"x","data":"AAEC"})", false, 10},
      {R"({"type":"project_file_chunk","request_id":"r","data":"AAEC","offset":0,"total_size":3,"eof":true})", true, 3},
      {R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"AAEC","offset":0,"total_size":9,"eof":false})", false, 9},
  };
  for (const auto& c : cases) {
    auto rx = run(state->room<app::files::Replies>().chunks.park("r"));
    feed(c.frame);
    auto got = run(rx.recv(1s));
    ASSERT_TRUE(got.has_value()) << c.frame;
    ASSERT_TRUE(got->has_value()) << c.frame;
    EXPECT_EQ((*got)->data, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ((*got)->eof, c.eof) << c.frame;
    EXPECT_EQ((*got)->total_size, c.total) << c.frame;
  }
  for (const char* tag : {"report_attachment_chunk_error", "project_file_chunk_error"}) {
    auto rx = run(state->room<app::files::Replies>().chunks.park("e"));
    feed(std::string(R"({"type":")") + tag + R"(","request_id":"e","message":"gone"})");
    auto got = run(rx.recv(1s));
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->has_value());
    EXPECT_EQ(got->error(), "gone");
  }
  // No waiter: dropped without an event.
  feed(R"({"type":"fs_chunk","request_id":"nobody","node_id":"n","data":"","offset":0,"total_size":0,"eof":true})");
  EXPECT_TRUE(log.all().empty());
}

TEST_F(Dispatch, SingleAndKeyedSlotsAreCompleted) {
  auto addrs = run(state->room<app::cluster::Replies>().local_addresses.park());
  feed(R"({"type":"local_addresses","addresses":["10.0.0.1:9178"]})");
  auto a = run(addrs.recv(1s));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, (std::vector<std::string>{"10.0.0.1:9178"}));

  auto saved = run(state->room<app::sessions::Replies>().file_saves.park("q1"));
  feed(R"({"type":"session_file_saved","session_id":")" + uuid_text(1) + R"(","request_id":"q1","path":"/tmp/x"})");
  auto s = run(saved.recv(1s));
  ASSERT_TRUE(s.has_value() && s->has_value());
  EXPECT_EQ(**s, "/tmp/x");

  auto failed = run(state->room<app::sessions::Replies>().file_saves.park("q2"));
  feed(R"({"type":"session_file_error","session_id":")" + uuid_text(1) + R"(","request_id":"q2","message":"denied"})");
  auto f = run(failed.recv(1s));
  ASSERT_TRUE(f.has_value() && !f->has_value());
  EXPECT_EQ(f->error(), "denied");

  auto deleted = run(state->room<app::files::Replies>().project_delete.park());
  feed(R"({"type":"project_deleted","project_id":")" + uuid_text(2) + R"("})");
  auto d = run(deleted.recv(1s));
  ASSERT_TRUE(d.has_value() && d->has_value());
  EXPECT_EQ(log.names(), (std::vector<std::string>{"kolm:project-deleted"}));
}

TEST_F(Dispatch, ArtifactChunksFollowTheUpdateModulesOutcome) {
  const std::string chunk =
      R"({"type":"client_artifact_chunk","kind":"cli","platform":"linux-x64","version":"1","sha256":"h",)"
      R"("filename":"f","total_size":10,"offset":0,"data":"AAEC","last":false})";
  // Nothing registered: no download is pending, nothing is emitted.
  ws::set_artifact_hooks({});
  feed(chunk);
  EXPECT_TRUE(log.all().empty());

  std::vector<ws::ArtifactOutcome> outcomes = {ws::ArtifactProgress{3, 10}, ws::ArtifactComplete{"/d/f"},
                                               ws::ArtifactFailed{"bad digest"}};
  std::size_t next = 0;
  std::vector<std::string> abandoned;
  ws::set_artifact_hooks({
      [&](std::shared_ptr<AppState>, const protocol::server::ClientArtifactChunk&) -> Task<ws::ArtifactOutcome> {
        co_return outcomes[next++];
      },
      [&](std::shared_ptr<AppState>, protocol::ClientArtifactKind, const std::string& platform) -> Task<void> {
        abandoned.push_back(platform);
        co_return;
      },
  });
  feed(chunk);
  feed(chunk);
  feed(chunk);
  feed(R"({"type":"client_artifact_error","kind":"cli","platform":"other","message":"m"})");
  ws::set_artifact_hooks({});
  auto all = log.all();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, "kolm:client-artifact-progress");
  EXPECT_EQ(all[0].text, R"({"filename":"f","kind":"cli","offset":3,"total_size":10})");
  EXPECT_EQ(all[1].name, "kolm:client-artifact");
  EXPECT_EQ(all[1].text, R"({"filename":"f","kind":"cli","path":"/d/f","sha256":"h"})");
  EXPECT_EQ(all[2].name, "kolm:client-artifact-error");
  EXPECT_EQ(all[2].text, R"({"kind":"cli","message":"bad digest","platform":"linux-x64"})");
  EXPECT_EQ(all[3].name, "kolm:client-artifact-error");
  EXPECT_EQ(all[3].text, R"({"kind":"cli","message":"m","platform":"other"})");
  EXPECT_EQ(abandoned, (std::vector<std::string>{"other"}));
}

TEST(Routing, EveryRowNamesOneTagOnce) {
  std::set<std::string_view> seen;
  for (const auto& row : ws::routing_table()) {
    const auto tag = ws::tag_of(row);
    EXPECT_TRUE(seen.insert(tag).second) << tag;
    if (row.kind == ws::RouteKind::Custom) {
      EXPECT_NE(row.custom, nullptr) << tag;
    }
    if (row.kind == ws::RouteKind::Binary || row.kind == ws::RouteKind::ActionAck) {
      EXPECT_TRUE(row.event.starts_with("kolm:")) << tag;
    }
  }
  // The plugin rows come from the catalogue's whole-message table.
  const auto* view = ws::find_route("plugin_view_rendered");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->kind, ws::RouteKind::Whole);
  EXPECT_EQ(ws::event_name_of(view, "plugin_view_rendered"), "kolm:plugin-view");
  EXPECT_EQ(ws::event_name_of(nullptr, "ssh_connect_failed"), "kolm:ssh-connect-failed");
}

// The rows that edit the rule's payload find in their message what they edit: bytes under
// `data`, a record under the row's field, and no field under the acknowledgement's `action`.
TEST(Routing, EditingRowsFindWhatTheyEditInTheirMessage) {
  std::size_t edited = 0;
  for (const auto& row : ws::routing_table()) {
    if (row.kind != ws::RouteKind::Binary && row.kind != ws::RouteKind::RecordAlone &&
        row.kind != ws::RouteKind::ActionAck)
      continue;
    ++edited;
    const std::string_view tag = ws::tag_of(row);
    const auto msg = protocol::ServerMessage::adopt(row.variant, protocol::ServerMessage::ops(row.variant).make());
    std::string payload;
    protocol::write_event_payload(msg, payload);
    const json::object fields = json::parse(payload).as_object();
    switch (row.kind) {
      case ws::RouteKind::Binary:
        EXPECT_TRUE(fields.contains("data")) << tag;
        EXPECT_FALSE(fields.contains("data_base64")) << tag;
        break;
      case ws::RouteKind::RecordAlone:
        ASSERT_TRUE(fields.contains(row.field)) << tag;
        EXPECT_TRUE(fields.at(row.field).is_object()) << tag;
        break;
      default:
        EXPECT_FALSE(fields.contains("action")) << tag;
        EXPECT_FALSE(row.extra.empty()) << tag;
    }
  }
  EXPECT_GT(edited, 0u);
}

}  // namespace

namespace {

// Answers to the node's diagnostics requests go out on a link's writer, or nowhere.
struct Diagnostics : ::testing::Test {
  std::shared_ptr<AppState> state = fresh_state();
  EventLog log;

  static protocol::ClientMessage answer(int id) {
    protocol::client::AppLogResponse a;
    a.request_id = uuid(id);
    a.lines = {"l"};
    return protocol::ClientMessage(std::move(a));
  }
  static bool carries(Wire& wire, int id) {
    for (auto& t : wire.texts())
      if (t.find(uuid_text(id)) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Diagnostics, TheAppLogAnswerGoesOnlyToTheLinkItCameFrom) {
  FakeLink first;
  first.install_and_read(state, log.emitter());
  run(ws::send_response_via_active_sink(*state, answer(1), first.generation));
  ASSERT_TRUE(eventually([&] { return carries(*first.wire, 1); }));

  FakeLink second;
  second.install_and_read(state, log.emitter());
  run(ws::send_response_via_active_sink(*state, answer(2), first.generation));  // its link was replaced
  run(ws::send_response_via_active_sink(*state, answer(3), second.generation));
  ASSERT_TRUE(eventually([&] { return carries(*second.wire, 3); }));
  EXPECT_FALSE(carries(*first.wire, 2));
  EXPECT_FALSE(carries(*second.wire, 2));

  run(state->clear_connection());
  run(ws::send_response_via_active_sink(*state, answer(4)));  // no link: dropped quietly
  EXPECT_FALSE(carries(*second.wire, 4));
}

TEST_F(Diagnostics, AFrontendRequestNobodyCanHearIsAnsweredAtOnce) {
  FakeLink link;
  link.install_and_read(state, log.emitter());
  log.refuse = true;
  const ws::LinkContext ctx{log.emitter(), state, link.generation};
  run(ws::relay_frontend_diagnostics_request(ctx, uuid(5), 3, std::chrono::hours(1)));
  ASSERT_TRUE(eventually([&] { return carries(*link.wire, 5); }));
  auto sent = json::parse(link.wire->texts().back()).as_object();
  EXPECT_EQ(sent.at("type"), "frontend_diagnostics_response");
  EXPECT_TRUE(sent.at("lines").as_array().empty());
  EXPECT_EQ(sent.at("error"), "could not reach the app's WebView: no window");
  EXPECT_TRUE(state->room<app::ws::FrontendDiagnosticsRequests>().pending.lock_blocking()->empty());
}

TEST_F(Diagnostics, TheFirstPartyToRemoveTheIdAnswers) {
  FakeLink link;
  link.install_and_read(state, log.emitter());
  const ws::LinkContext ctx{log.emitter(), state, link.generation};
  run(ws::relay_frontend_diagnostics_request(ctx, uuid(6), std::nullopt, 200ms));
  auto ev = log.named("kolm:frontend-log-request");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].text, R"({"lines":null,"request_id":")" + uuid_text(6) + R"("})");
  // The user interface answers first: the relay task finds the id gone and sends nothing.
  EXPECT_EQ(state->room<app::ws::FrontendDiagnosticsRequests>().pending.lock_blocking()->erase(uuid(6)), 1u);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(carries(*link.wire, 6));
}

}  // namespace
