// What the simulated node does with a send a test asks for while it has no live link: it
// says so at once and keeps nothing for a link that comes later. A test (or the soak) that
// pushes while chaos has cut the link must neither wait on each push nor see an old push
// turn up on the next link.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <functional>
#include <future>
#include <string>

#include "app_test_util.hpp"
#include "marnox/app/handshake.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/tasks.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/util/ws_dial.hpp"

using namespace marnox;
using namespace marnox::app;
using namespace std::chrono_literals;
using testsupport::SimNode;
using testsupport::SimNodeOptions;

namespace {

struct UnlinkedSend {
  const char* name;
  std::function<bool(SimNode&)> send;
};

// Every way a test sends on the link; each would reach the client, or end the link, if the
// node kept it.
const UnlinkedSend kSends[] = {
    {"push", [](SimNode& n) { return n.push(protocol::server::NotesChanged{}); }},
    {"push_text", [](SimNode& n) { return n.push_text(R"({"type":"notes_changed"})"); }},
    {"push_binary", [](SimNode& n) { return n.push_binary("early"); }},
    {"push_ping", [](SimNode& n) { return n.push_ping("early"); }},
    {"push_raw", [](SimNode& n) { return n.push_raw(SimNode::binary_frame_bytes("early")); }},
    {"close_link", [](SimNode& n) { return n.close_link(); }},
    {"drop_link", [](SimNode& n) { return n.drop_link(); }},
};

// A client's frame as it goes on the wire: masked (with a zero key), FIN as given.
std::string client_frame(std::uint8_t opcode, bool fin, std::string_view payload) {
  std::string f;
  f.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
  f.push_back(static_cast<char>(0x80 | payload.size()));  // short payloads only
  f.append(4, '\0');
  f.append(payload);
  return f;
}

// A WebSocket client by hand, for frames the client library never writes.
struct RawClient {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  explicit RawClient(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    send("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    char c = 0;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head.push_back(c);
    EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
  }
  ~RawClient() { ::close(fd); }
  void send(std::string_view bytes) { EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<long>(bytes.size())); }
};

// The dial lives as long as the coroutine that holds it by reference.
Task<Expected<ws::AuthedLink, ws::ConnectError>> dial(const ws::DialFn& dial, const SimNode& node) {
  return ws::connect_and_auth_with(dial, "127.0.0.1", node.port(), false, std::nullopt, "node-token",
                                   std::string("laptop"));
}

}  // namespace

TEST(SimNodeLink, SendsWithoutALiveLinkFailAtOnceAndReachNoLaterLink) {
  // The node holds its answer to `auth`, so the link is not live yet while the sends run.
  SimNodeOptions options;
  options.auth_delay = 1500ms;
  SimNode node(options);
  for (const auto& s : kSends) EXPECT_FALSE(s.send(node)) << s.name << " before any link";

  const ws::DialFn dialer = ws::default_dial();
  auto linking = std::async(std::launch::async, [&] { return test::run(dial(dialer, node)); });
  ASSERT_TRUE(node.wait_for_type("auth"));
  for (const auto& s : kSends) EXPECT_FALSE(s.send(node)) << s.name << " while the link is being made";
  auto link = linking.get();
  ASSERT_TRUE(link.has_value()) << link.error().message;
  ASSERT_TRUE(node.wait_for_link());

  // The first thing the new link carries is what was sent on it.
  ASSERT_TRUE(node.push_text(R"({"type":"marker"})"));
  auto first = test::run_on(link->executor, link->in->next());
  ASSERT_TRUE(first && first->has_value()) << "the link ended";
  EXPECT_EQ((*first)->kind, ws::InboundMessage::Kind::Text);
  EXPECT_EQ((*first)->data, R"({"type":"marker"})");

  // A session's output goes out while the client is subscribed to it.
  const auto session = testsupport::SimSessions::make("/srv");
  node.sessions().add(session);
  auto subscribe = protocol::encode_client_message(protocol::ClientMessage(protocol::client::SubscribeOutput{session.id}));
  ASSERT_TRUE(subscribe.has_value());
  ASSERT_TRUE(test::run_on(link->executor, link->out->send(ws::OutgoingMessage::text(*subscribe))).has_value());
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !node.sessions().subscribed(session.id) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(node.sessions().subscribed(session.id));
  EXPECT_TRUE(node.push_output(session.id, "live"));

  // Once the link has ended, nothing reaches it either.
  ASSERT_TRUE(test::run_on(link->executor, link->out->send(ws::OutgoingMessage{ws::OutgoingMessage::Kind::Close, std::string("\x03\xe8", 2)}))
                  .has_value());
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (node.push_text(R"({"type":"marker"})") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  for (const auto& s : kSends) EXPECT_FALSE(s.send(node)) << s.name << " after the link ended";
  EXPECT_FALSE(node.push_output(session.id, "late")) << "push_output after the link ended";
  EXPECT_FALSE(node.wait_for_link(50ms));
}

// The client's close ends within a bound whatever the node does with it: a node that answers
// ends it cleanly, one that went deaf (never reads, never answers, keeps the TCP stream open)
// or dropped the stream ends it with an error. Nothing drains the read half meanwhile, as
// when a link is closed after its reader stopped.
TEST(SimNodeLink, ACloseEndsWhateverTheNodeDoes) {
  struct Case {
    const char* name;
    bool deaf;
    bool drop;
    bool closes_cleanly;
  };
  const Case cases[] = {
      {"answers", false, false, true},
      {"deaf", true, false, false},
      {"dropped", false, true, false},
  };
  // Far above the client's close time-out, far below a CI run's.
  constexpr auto kBound = 30s;
  const ws::DialFn dialer = ws::default_dial();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimNodeOptions options;
    options.deaf_after_auth = c.deaf;
    SimNode node(options);
    auto link = test::run(dial(dialer, node));
    ASSERT_TRUE(link.has_value()) << link.error().message;
    ASSERT_TRUE(node.wait_for_link());
    if (c.drop) {
      ASSERT_TRUE(node.drop_link());
    }

    auto closed = test::run_on(link->executor, link->out->send(ws::OutgoingMessage{ws::OutgoingMessage::Kind::Close, std::string("\x03\xe8", 2)}), kBound);
    EXPECT_EQ(closed.has_value(), c.closes_cleanly) << (closed ? std::string("closed") : closed.error());
    // And the read half comes to its end, not to a read that waits for ever.
    for (;;) {
      auto item = test::run_on(link->executor, link->in->next(), kBound);
      if (!item || !item->has_value() || (*item)->kind == ws::InboundMessage::Kind::Close) break;
    }
  }
}

TEST(SimNodeLink, AMessageInPiecesIsReadWhole) {
  SimNode node;
  RawClient client(node.port());
  // Three pieces, with a ping between two of them (control frames may interleave).
  client.send(client_frame(0x1, false, R"({"type":)"));
  client.send(client_frame(0x0, false, R"("pieces",)"));
  client.send(client_frame(0x9, true, "between"));
  client.send(client_frame(0x0, true, R"("n":3})"));
  client.send(client_frame(0x1, true, R"({"type":"after"})"));
  ASSERT_TRUE(node.wait_for_type("after"));
  EXPECT_EQ(node.received(), (std::vector<std::string>{R"({"type":"pieces","n":3})", R"({"type":"after"})"}));
}

// A frame a test pushes in raw pieces is whole on the wire: the pong the node owes for a ping
// that comes between the pieces goes out after the frame, not inside its payload.
TEST(SimNodeLink, AFramePushedInPiecesKeepsThePongOutOfIt) {
  SimNode node;
  const ws::DialFn dialer = ws::default_dial();
  auto link = test::run(dial(dialer, node));
  ASSERT_TRUE(link.has_value()) << link.error().message;
  ASSERT_TRUE(node.wait_for_link());

  const std::string text = R"({"type":"notes_changed"})";
  std::string frame = SimNode::binary_frame_bytes(text);
  frame[0] = static_cast<char>((frame[0] & 0xF0) | 0x1);  // a text frame
  ASSERT_TRUE(node.push_raw(frame.substr(0, 10)));
  ASSERT_TRUE(test::run_on(link->executor, link->out->send(ws::OutgoingMessage::ping("between"))).has_value());
  for (auto until = std::chrono::steady_clock::now() + 10s;
       node.pings_received() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(node.pings_received(), 1);
  std::this_thread::sleep_for(50ms);  // the node's turn that owes the pong is over
  ASSERT_TRUE(node.push_raw(frame.substr(10)));

  std::vector<ws::InboundMessage::Kind> kinds;
  for (;;) {
    auto item = test::run_on(link->executor, link->in->next());
    ASSERT_TRUE(item && item->has_value()) << "the link ended";
    kinds.push_back((*item)->kind);
    if ((*item)->kind == ws::InboundMessage::Kind::Text) {
      EXPECT_EQ((*item)->data, text);
      break;
    }
    ASSERT_LT(kinds.size(), 4u);
  }
}

// A large message reaches the reader whole however the node cuts it, and the message after
// it is read on its own: the text is read straight into the string the reader is handed.
TEST(SimNodeLink, ALargeMessageInManyFragmentsArrivesWhole) {
  struct Case {
    const char* name;
    std::size_t bytes, piece;
  };
  const Case cases[] = {
      {"one frame", 3u << 20, 3u << 20},
      {"16 KiB fragments", (3u << 20) + 17, 16u << 10},
      {"fragments of odd sizes", 200003, 997},
  };
  SimNode node;
  const ws::DialFn dialer = ws::default_dial();
  auto link = test::run(dial(dialer, node));
  ASSERT_TRUE(link.has_value()) << link.error().message;
  ASSERT_TRUE(node.wait_for_link());
  const auto next_text = [&] {
    for (;;) {
      auto item = test::run_on(link->executor, link->in->next());
      if (!item || !item->has_value()) return std::string("the link ended");
      if ((*item)->kind == ws::InboundMessage::Kind::Text) return std::move((*item)->data);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = R"({"type":"notes_changed","pad":")";
    for (std::size_t i = 0; text.size() + 2 < c.bytes; ++i) text.push_back(static_cast<char>('a' + i % 26));
    text += "\"}";
    for (std::size_t at = 0; at < text.size(); at += c.piece) {
      const bool first = at == 0, last = at + c.piece >= text.size();
      std::string f = SimNode::binary_frame_bytes(std::string_view(text).substr(at, c.piece));
      f[0] = static_cast<char>((last ? 0x80 : 0x00) | (first ? 0x1 : 0x0));
      ASSERT_TRUE(node.push_raw(std::move(f)));
    }
    ASSERT_TRUE(node.push_text(R"({"type":"after"})"));
    const std::string got = next_text();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "the message's text differs";
    EXPECT_EQ(next_text(), R"({"type":"after"})");
  }
}
