#pragma once
// A scripted link for the event loop: a message stream the test feeds, a writer that
// records what the link sends, and an emitter that records events.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_test_util.hpp"
#include "marnox/app/cluster_commands.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/link_reader.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/state.hpp"

namespace marnox::app::test {

using namespace std::chrono_literals;

struct Recorded {
  std::string name;
  boost::json::value payload;
  std::string text;
};

// Records every event; can be made to refuse them.
struct EventLog {
  std::mutex m;
  std::vector<Recorded> events;
  std::atomic<bool> refuse{false};

  ws::Emitter emitter() {
    return [this](std::string_view name, std::string text) -> Status<> {
      if (refuse) return unexpected(std::string("no window"));
      std::lock_guard lk(m);
      events.push_back({std::string(name), boost::json::parse(text), std::move(text)});
      return Unit{};
    };
  }
  std::vector<Recorded> all() {
    std::lock_guard lk(m);
    return events;
  }
  std::vector<Recorded> named(std::string_view n) {
    std::vector<Recorded> out;
    for (auto& e : all())
      if (e.name == n) out.push_back(e);
    return out;
  }
  std::size_t count(std::string_view n) { return named(n).size(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : all()) out.push_back(e.name);
    return out;
  }
};

// The read half the test scripts. Items are handed out in order; end() finishes the stream.
class ScriptedStream : public ws::MessageStream {
 public:
  struct Script {
    std::mutex m;
    std::deque<ws::ReadResult> items;
    bool ended = false;
    std::atomic<bool> destroyed{false};
    std::unique_ptr<WakeSignal> wake;
  };

  explicit ScriptedStream(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  ~ScriptedStream() override { s_->destroyed = true; }

 private:
  // The reading task.
  Task<ws::ReadResult> next_impl() override {
    for (;;) {
      {
        std::lock_guard lk(s_->m);
        if (!s_->items.empty()) {
          auto r = std::move(s_->items.front());
          s_->items.pop_front();
          co_return r;
        }
        if (s_->ended) co_return std::nullopt;
      }
      if (auto ec = co_await s_->wake->wait()) co_return ws::ReadResult(Expected<ws::InboundMessage, std::string>(unexpected(ec.message())));
    }
  }
  bool ready_impl() const override {
    std::lock_guard lk(s_->m);
    return !s_->items.empty() || s_->ended;
  }

  std::shared_ptr<Script> s_;
};

// Records what the writer sends.
struct Wire {
  std::mutex m;
  std::vector<ws::OutgoingMessage> sent;
  std::atomic<bool> fail{false};
  std::vector<ws::OutgoingMessage> all() {
    std::lock_guard lk(m);
    return sent;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto& w : all())
      if (w.kind == ws::OutgoingMessage::Kind::Text) out.push_back(w.data);
    return out;
  }
  std::size_t count(ws::OutgoingMessage::Kind k) {
    std::size_t n = 0;
    for (auto& w : all()) n += w.kind == k;
    return n;
  }
};

class WireHalf : public ws::WsWriteHalf {
 public:
  explicit WireHalf(std::shared_ptr<Wire> w) : w_(std::move(w)) {}

 private:
  // The link's writer.
  Task<Status<>> send_impl(ws::OutgoingMessage msg) override {
    if (w_->fail) co_return unexpected(std::string("broken pipe"));
    std::lock_guard lk(w_->m);
    w_->sent.push_back(std::move(msg));
    co_return Unit{};
  }

  std::shared_ptr<Wire> w_;
};

// One link: its stream script, its writer and the state it runs against.
struct FakeLink {
  std::shared_ptr<ScriptedStream::Script> script = std::make_shared<ScriptedStream::Script>();
  std::shared_ptr<Wire> wire = std::make_shared<Wire>();
  std::shared_ptr<ws::PrioritySink> sink;
  TaskHandle writer;
  TaskHandle reader;
  std::uint64_t generation = 0;

  FakeLink() {
    script->wake = std::make_unique<WakeSignal>(Runtime::get().executor());
    auto [s, t] = ws::PrioritySink::spawn(Runtime::get().executor(), std::make_unique<WireHalf>(wire));
    sink = s;
    writer = t;
  }
  void push(ws::InboundMessage m) {
    {
      std::lock_guard lk(script->m);
      script->items.emplace_back(std::move(m));
    }
    script->wake->notify();
  }
  void text(std::string t) { push(ws::InboundMessage::text(std::move(t))); }
  void fail(std::string e) {
    {
      std::lock_guard lk(script->m);
      script->items.emplace_back(Expected<ws::InboundMessage, std::string>(unexpected(std::move(e))));
    }
    script->wake->notify();
  }
  void end() {
    {
      std::lock_guard lk(script->m);
      script->ended = true;
    }
    script->wake->notify();
  }
  std::size_t pending() {
    std::lock_guard lk(script->m);
    return script->items.size();
  }
  std::unique_ptr<ws::MessageStream> stream() { return std::make_unique<ScriptedStream>(script); }

  // Installs this link as the current one, as a connect attempt would, and starts its reader.
  void install_and_read(std::shared_ptr<AppState> state, ws::Emitter emit,
                        std::optional<std::string> connection_id = std::string("conn-1")) {
    generation = state->next_generation();
    reader = ws::spawn_reader(Runtime::get().executor(), emit, state, stream(), sink, generation, connection_id);
    ActiveConnection c;
    c.sink = sink;
    c.reader_task = reader;
    c.writer_task = writer;
    c.generation = generation;
    auto r = run(state->install_connection(std::move(c), connection_id));
    ASSERT_TRUE(r.has_value());
  }
};

inline std::shared_ptr<AppState> fresh_state() { return AppState::create(); }

inline std::string uuid_text(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
  return buf;
}
inline protocol::Uuid uuid(int n) { return *protocol::Uuid::parse(uuid_text(n)); }

}  // namespace marnox::app::test
