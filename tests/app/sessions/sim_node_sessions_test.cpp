// The simulated node's session answers over a real loopback link, read with the client's
// own decoder: what the end-to-end session tests rely on.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <future>

#include <string>
#include <utility>

#include "../app_test_util.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/testsupport/sim_node.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using protocol::ServerMessage;
using protocol::Uuid;
using testsupport::SimCreateReply;
using testsupport::SimKillReply;
using testsupport::SimNode;
namespace server = protocol::server;
namespace client = protocol::client;

namespace {

// One authenticated link to the node, driven by hand.
struct NodeLink {
  SimNode node;
  ws::AuthedLink link;

  NodeLink() {
    auto r = test::run(ws::connect_and_auth_with(ws::default_dial(), "127.0.0.1", node.port(), false, std::nullopt,
                                                 "node-token", std::string("laptop")));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    if (r) link = std::move(*r);
  }

  template <class M>
  void send(M m) {
    auto text = protocol::encode_client_message(protocol::ClientMessage(std::move(m)));
    ASSERT_TRUE(text.has_value());
    auto sent = test::run_on(link.executor, link.out->send(ws::OutgoingMessage::text(*text)));
    ASSERT_TRUE(sent.has_value());
  }

  // The next text or binary message (pings and pongs are skipped).
  ws::InboundMessage next() {
    for (;;) {
      auto r = test::run_on(link.executor, link.in->next());
      if (!r || !r->has_value()) {
        ADD_FAILURE() << "the link ended";
        return {};
      }
      if ((*r)->kind == ws::InboundMessage::Kind::Text || (*r)->kind == ws::InboundMessage::Kind::Binary) return **r;
    }
  }

  ServerMessage message() {
    auto m = next();
    EXPECT_EQ(m.kind, ws::InboundMessage::Kind::Text);
    auto decoded = protocol::decode_server_message(m.data);
    EXPECT_TRUE(decoded.has_value()) << m.data << " -> " << (decoded ? "" : decoded.error().what());
    return decoded ? *decoded : ServerMessage{server::Unknown{}};
  }

  template <class T>
  T expect() {
    ServerMessage m = message();
    EXPECT_TRUE(protocol::holds<T>(m)) << protocol::server_message_text(m);
    return protocol::holds<T>(m) ? protocol::get<T>(m) : T{};
  }

  protocol::SessionInfo create(client::NewSession request) {
    send(std::move(request));
    return expect<server::SessionCreated>().session;
  }
};

client::NewSession new_session(std::string dir, protocol::SessionMode mode = protocol::SessionMode::Pty) {
  client::NewSession m;
  m.working_dir = std::move(dir);
  m.mode = mode;
  return m;
}

TEST(SimNodeSessions, LifecycleOfOneSession) {
  NodeLink l;
  auto req = new_session("/srv", protocol::SessionMode::Sdk);
  req.name = "build";
  req.provider = protocol::AgentProvider::Codex;
  req.tags = {"ci"};
  req.owner = protocol::ClientIdentity{"laptop", std::nullopt, "ann", false};
  req.cols = 100;
  const protocol::SessionInfo s = l.create(req);
  EXPECT_EQ(s.working_dir, "/srv");
  EXPECT_EQ(s.mode, protocol::SessionMode::Sdk);
  EXPECT_EQ(s.provider, protocol::AgentProvider::Codex);
  EXPECT_EQ(s.tags, std::vector<std::string>{"ci"});
  EXPECT_EQ(s.owner, req.owner);
  EXPECT_EQ(s.pty_cols, 100);
  EXPECT_TRUE(l.node.sessions().session(s.id).has_value());

  l.send(client::ListSessions{});
  EXPECT_EQ(l.expect<server::SessionList>().sessions, std::vector<protocol::SessionInfo>{s});

  l.send(client::Attach{s.id});
  EXPECT_EQ(l.expect<server::Attached>().session_id, s.id);
  EXPECT_TRUE(l.node.sessions().attached(s.id));
  l.send(client::Detach{s.id});
  EXPECT_EQ(l.expect<server::Detached>().session_id, s.id);
  EXPECT_FALSE(l.node.sessions().attached(s.id));

  l.send(client::RenameSession{s.id, "renamed"});
  EXPECT_EQ(l.expect<server::SessionUpdated>().session.name, "renamed");
  l.send(client::TagSession{s.id, {}});
  EXPECT_TRUE(l.expect<server::SessionTagsUpdated>().tags.empty());
  l.send(client::ClaimSession{s.id, "work", std::nullopt, {}, true, protocol::ClientIdentity{"d", std::nullopt, std::nullopt, true}});
  const auto claimed = l.expect<server::SessionClaimed>();
  EXPECT_EQ(claimed.claimed_by, "work");
  EXPECT_TRUE(claimed.claim_id.has_value());
  EXPECT_EQ(claimed.claim_holder, (protocol::ClientIdentity{"d", std::nullopt, std::nullopt, true}));

  // Two refusals naming the session, then the kill; a second kill finds nothing.
  l.node.sessions().set_kill_reply(SimKillReply{2});
  for (int i = 0; i < 2; ++i) {
    l.send(client::KillSession{s.id});
    EXPECT_EQ(l.expect<server::Error>().message, "cannot kill session " + s.id.to_string() + ": owner is not known yet");
  }
  l.send(client::KillSession{s.id});
  EXPECT_EQ(l.expect<server::SessionKilled>().session_id, s.id);
  l.send(client::KillSession{s.id});
  EXPECT_EQ(l.expect<server::SessionUnknown>().session_id, s.id);
  EXPECT_FALSE(l.node.sessions().session(s.id).has_value());
}

TEST(SimNodeSessions, CreationFaultsAndLogins) {
  NodeLink l;
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Error, "session {id} is in the way"});
  l.send(new_session("/a"));
  const std::string text = l.expect<server::Error>().message;
  EXPECT_TRUE(text.starts_with("session ") && text.ends_with(" is in the way")) << text;
  EXPECT_TRUE(Uuid::parse(text.substr(8, 36)).has_value()) << text;

  // A silent node answers the next request first.
  l.node.sessions().set_create_reply(SimCreateReply{SimCreateReply::Mode::Silence});
  l.send(new_session("/b"));
  l.send(client::ListSessions{});
  EXPECT_TRUE(l.expect<server::SessionList>().sessions.empty());

  l.node.sessions().set_create_reply({});
  l.node.sessions().set_login_required({protocol::AgentProvider::Claude});
  const auto s = l.create(new_session("/c", protocol::SessionMode::Sdk));
  const auto auth = l.expect<server::AgentAuthRequired>();
  EXPECT_EQ(auth.session_id, s.id);
  EXPECT_EQ(auth.provider, protocol::AgentProvider::Claude);
  const auto prompt = l.expect<server::AgentLoginPrompt>();
  EXPECT_EQ(prompt.session_id, s.id);
  EXPECT_TRUE(prompt.needs_code);
  EXPECT_TRUE(prompt.user_code.has_value());
  // A pty session needs no login: the next answer is the list.
  l.create(new_session("/d"));
  l.send(client::ListSessions{});
  EXPECT_EQ(l.expect<server::SessionList>().sessions.size(), 2u);

  // Adopted processes come back as sessions of mode adopted.
  l.send(client::AdoptSession{4242, "old", "/e"});
  const auto adopted = l.expect<server::SessionCreated>().session;
  EXPECT_EQ(adopted.mode, protocol::SessionMode::Adopted);
  EXPECT_EQ(adopted.adopted_pid, 4242u);
}

TEST(SimNodeSessions, OutputHistoryAndResize) {
  NodeLink l;
  const auto s = l.create(new_session("/w"));
  l.node.push_output(s.id, "one");
  l.node.push_output(s.id, "two");
  l.send(client::SubscribeOutput{s.id, 2});
  auto frame = [&] {
    auto m = l.next();
    EXPECT_EQ(m.kind, ws::InboundMessage::Kind::Binary);
    auto f = protocol::decode_frame(std::span(reinterpret_cast<const std::uint8_t*>(m.data.data()), m.data.size()));
    EXPECT_TRUE(f.has_value());
    return f.value_or(protocol::BinaryFrame{});
  };
  auto replayed = frame();
  EXPECT_EQ(replayed.session_id, s.id);
  EXPECT_EQ(replayed.seq, 2u);
  EXPECT_EQ(std::string(replayed.data.begin(), replayed.data.end()), "two");
  l.node.push_output(s.id, "three");
  EXPECT_EQ(frame().seq, 3u);
  l.send(client::UnsubscribeOutput{s.id});
  // Once the node has answered a later request it has taken the unsubscription too.
  l.send(client::ListSessions{});
  l.expect<server::SessionList>();
  EXPECT_FALSE(l.node.sessions().subscribed(s.id));
  l.node.push_output(s.id, "unseen");

  l.node.sessions().set_history(s.id, {"r0", "r1", "r2", "r3", "r4"}, 7);
  const Uuid request = testsupport::SimSessions::random_id();
  l.send(client::GetSessionHistory{s.id, request, std::nullopt, std::nullopt, 2u});
  const auto h = l.expect<server::SessionHistory>();
  EXPECT_EQ(h.request_id, request);
  EXPECT_EQ(h.lines, (std::vector<std::string>{"r3", "r4"}));
  EXPECT_TRUE(h.more);
  EXPECT_EQ(h.start_row, 3u);
  EXPECT_EQ(h.generation, 7u);
  EXPECT_EQ(h.last_seq, 4u);
  l.send(client::GetSessionHistoryPage{s.id, std::nullopt, 7, 3, 2});
  const auto page = l.expect<server::SessionHistoryPage>();
  EXPECT_EQ(page.lines, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(page.start_row, 1u);
  EXPECT_FALSE(page.stale);
  l.send(client::GetSessionHistoryPage{s.id, std::nullopt, 6, 3, 2});
  EXPECT_TRUE(l.expect<server::SessionHistoryPage>().stale);

  const Uuid resize = testsupport::SimSessions::random_id();
  l.send(client::ResizePty{s.id, resize, 40, 120, std::nullopt});
  const auto boundary = l.expect<server::PtyResizeBoundary>();
  EXPECT_EQ(boundary.request_id, resize);
  EXPECT_EQ(boundary.cols, 120);
  EXPECT_EQ(l.expect<server::PtyResizeResult>().status, protocol::PtyResizeStatus::Applied);
  l.send(client::ResizePty{s.id, resize, 40, 120, std::nullopt});
  EXPECT_EQ(l.expect<server::PtyResizeResult>().status, protocol::PtyResizeStatus::Unchanged);
  l.send(client::ResizePty{testsupport::SimSessions::random_id(), resize, 1, 1, std::nullopt});
  EXPECT_EQ(l.expect<server::PtyResizeResult>().status, protocol::PtyResizeStatus::NotFound);
}

TEST(SimNodeSessions, SideAnswersAndUnaskedPushes) {
  NodeLink l;
  const auto s = l.create(new_session("/w"));
  l.send(client::SaveSessionFile{s.id, "req-1", "a.txt", protocol::Base64Bytes{{104, 105}}});
  const auto saved = l.expect<server::SessionFileSaved>();
  EXPECT_EQ(saved.request_id, "req-1");
  EXPECT_EQ(saved.path, "/tmp/sim-attachments/a.txt");
  l.node.sessions().set_file_error("disk full");
  l.send(client::SaveSessionFile{s.id, "req-2", "b.txt", {}});
  EXPECT_EQ(l.expect<server::SessionFileError>().message, "disk full");

  l.node.sessions().set_os_users("node-a", {protocol::OsUserInfo{"ann", 1000, false, "/home/ann"}});
  l.send(client::ListOsUsers{std::nullopt});
  const auto users = l.expect<server::OsUserList>();
  EXPECT_EQ(users.node_id, "node-a");
  ASSERT_EQ(users.users.size(), 1u);
  l.node.sessions().set_processes({protocol::ProcessInfo{7, "/w", "claude"}});
  l.send(client::ListProcesses{});
  EXPECT_EQ(l.expect<server::ProcessList>().processes.at(0).pid, 7u);
  l.node.sessions().set_daemon_log("node-a", {"a", "b", "c"});
  l.send(client::GetDaemonLog{2, std::nullopt});
  EXPECT_EQ(l.expect<server::DaemonLog>().lines, (std::vector<std::string>{"b", "c"}));

  l.node.push(l.node.sessions().attention(s.id, "permission", "Allow?"));
  const auto updated = l.expect<server::SessionUpdated>().session;
  EXPECT_TRUE(updated.awaiting_input);
  EXPECT_EQ(updated.attention_prompt, "Allow?");
  l.node.push(l.node.sessions().completed(s.id, -1));
  EXPECT_EQ(l.expect<server::SessionCompleted>().exit_code, -1);
  l.node.push(l.node.sessions().agent_event(s.id, protocol::AgentEvent{protocol::AgentEventTextDelta{"hi"}}));
  EXPECT_EQ(l.expect<server::AgentEvent>().run_id, s.id);
  l.node.push(l.node.sessions().killed(s.id));
  EXPECT_EQ(l.expect<server::SessionKilled>().session_id, s.id);
  EXPECT_TRUE(l.node.sessions().sessions().empty());
}

}  // namespace
