// The back end on the headless framework, driven by JSON lines: the host for black-box
// tests. stdin: {"id":N,"cmd":"...","args":{...},"window":"main"} or
// {"id":N,"close_window":"label"} or {"advance_wall_clock_ms":N}; stdout: {"id":N,"ok":...} / {"id":N,"err":"..."} and
// {"event":"kolm:...","payload":...} for every event, in emission order. A stdout that
// fails ends the host with status 1, the reason on stderr.
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/dispatcher.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/app/discovery.hpp"
#include "marnox/app/link_ping.hpp"
#include "marnox/app/session_commands.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/startup.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/json_text.hpp"
#include "marnox/util/key_stamps.hpp"
#include "marnox/util/turns.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/web/headless.hpp"

namespace json = boost::json;
using namespace marnox;

namespace {

// The host's stdout, written on a thread of its own: the main thread hands over what is due
// (the events it took, an answer) and goes straight back to the requests, so a keystroke
// never waits for a flood to leave at the pace of whoever reads stdout. Events handed over
// count against the framework's event budget until they are written, which pauses the
// link's reader (and so the node) just as when the main thread wrote them itself.
class StdoutWriter {
 public:
  // Main thread, before any other call.
  void start(std::shared_ptr<web::EventBacklog> backlog) {
    backlog_ = std::move(backlog);
    std::thread([this] { run(); }).detach();
  }

  // Main thread: a run of events as it is delivered, written straight from its batches (no
  // copy of a flood into one more buffer). Counted here before the framework lets the run go.
  void events(std::vector<web::EventBatch> batches) {
    if (batches.empty()) return;
    std::size_t bytes = 0;
    for (const auto& b : batches) bytes += b.bytes();
    if (backlog_) backlog_->add(bytes);
    push(Item{std::move(batches), {}, bytes});
  }
  // Main thread: one line, after everything handed over before it.
  void line(std::string text) {
    text.push_back('\n');
    push(Item{{}, std::move(text), 0});
  }
  // Main thread: waits until everything handed over has been written (or stdout failed).
  void drain() {
    std::unique_lock lk(m_);
    idle_.wait(lk, [this] { return items_.empty() && !writing_; });
  }
  // Any thread: stdout failed, so what was handed over since is lost.
  bool failed() const { return failed_.load(); }

 private:
  struct Item {
    std::vector<web::EventBatch> batches;
    std::string line;
    std::size_t counted = 0;  // bytes added to the event budget
  };

  void push(Item it) {
    bool wake;
    {
      std::lock_guard lk(m_);
      items_.push_back(std::move(it));
      // A writer still busy takes this with what it holds next: no wake-up per hand-over.
      wake = !writing_ && items_.size() == 1;
    }
    if (wake) work_.notify_one();
  }

  // The writer's thread: takes everything handed over in one piece, writes it, gives its
  // bytes back to the budget.
  void run() {
    std::deque<Item> taken;
    for (;;) {
      {
        std::unique_lock lk(m_);
        writing_ = false;
        if (items_.empty()) idle_.notify_all();
        work_.wait(lk, [this] { return !items_.empty(); });
        taken.swap(items_);
        writing_ = true;
      }
      write(taken);
      taken.clear();
    }
  }

  static constexpr std::size_t kIovecs = 1020;  // under IOV_MAX (1024), five per event

  // The writer's thread. After a failed write nothing more is written (the failure is told
  // on stderr, and the host ends); the budget is given back all the same, so the reader
  // never waits for a stdout that is gone.
  void write(std::deque<Item>& items) {
    static constexpr std::string_view kHead = "{\"event\":\"", kMid = "\",\"payload\":", kNull = "null",
                                      kTail = "}\n";
    auto piece = [](std::string_view v) { return iovec{const_cast<char*>(v.data()), v.size()}; };
    iov_.clear();
    std::size_t written_back = 0;  // counted bytes whose pieces are all in iov_
    auto out = [&] {
      if (!failed_.load() && !iov_.empty()) {
        if (const int e = write_all(iov_)) {
          std::fprintf(stderr, "marnox-headless: writing stdout failed: %s (os error %d)\n", std::strerror(e), e);
          failed_.store(true);
        }
      }
      iov_.clear();
      if (backlog_ && written_back) backlog_->release(std::exchange(written_back, 0));
    };
    for (const auto& it : items) {
      if (!it.line.empty()) iov_.push_back(piece(it.line));
      for (const auto& b : it.batches)
        for (std::size_t i = 0; i < b.size(); ++i) {
          const auto e = b[i];
          // Valid event names need no escaping.
          iov_.insert(iov_.end(), {piece(kHead), piece(e.name), piece(kMid),
                                   piece(e.payload.empty() ? kNull : e.payload), piece(kTail)});
          if (iov_.size() + 5 > kIovecs) out();
        }
      written_back += it.counted;
      if (iov_.size() + 5 > kIovecs) out();
    }
    out();
  }

  // Writes every piece to stdout; the error when stdout failed, else 0.
  static int write_all(std::vector<iovec>& iov) {
    std::size_t at = 0;
    while (at < iov.size()) {
      const ssize_t n = ::writev(STDOUT_FILENO, iov.data() + at, static_cast<int>(iov.size() - at));
      if (n < 0) {
        if (errno == EINTR) continue;
        // A non-blocking stdout (the flag belongs to the open pipe, which whoever made it
        // may have set) that is full is not gone: wait until it takes more.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          pollfd p{STDOUT_FILENO, POLLOUT, 0};
          if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return errno;
      }
      // A short write: skip what went out, continue inside a piece.
      auto left = static_cast<std::size_t>(n);
      while (at < iov.size() && left >= iov[at].iov_len) left -= iov[at++].iov_len;
      if (left > 0) {
        iov[at].iov_base = static_cast<char*>(iov[at].iov_base) + left;
        iov[at].iov_len -= left;
      }
    }
    return 0;
  }

  std::shared_ptr<web::EventBacklog> backlog_;
  std::mutex m_;
  std::condition_variable work_, idle_;
  std::deque<Item> items_;
  bool writing_ = false;
  std::atomic<bool> failed_{false};  // set by the writer's thread only
  // The writer's thread only.
  std::vector<iovec> iov_;
};

StdoutWriter g_out;

using Members = std::vector<protocol::json_text::MemberText>;

// The last member `key` as the line writes it, or none.
const protocol::json_text::MemberText* last_member(const Members& members, std::string_view key) {
  const protocol::json_text::MemberText* found = nullptr;
  for (const auto& m : members)
    if (m.key == key) found = &m;
  return found;
}

// The line as a JSON value. Its arguments may hold a string with a lone surrogate, as a
// page's may: the line is read with it made harmless, and the arguments reach the dispatcher
// as written, which refuses just the argument that holds one. Anywhere else it leaves the
// line unread.
std::optional<json::value> parse_line(const std::string& text, const Members& members) {
  boost::system::error_code ec;
  auto v = json::parse(text, ec);
  if (!ec) return v;
  const auto at = protocol::json_text::lone_surrogates(text);
  const auto* args = last_member(members, "args");
  const auto in_args = [&](std::size_t i) { return args && args->holds(i); };
  if (at.empty() || !std::all_of(at.begin(), at.end(), in_args)) return std::nullopt;
  v = json::parse(protocol::json_text::without_lone_surrogates(text, at), ec);
  if (ec) return std::nullopt;
  return v;
}

// The id of a line that cannot be read as a whole, when its own text can: the caller then
// matches the refusal to its call.
json::value id_of(const Members& members) {
  const auto* id = last_member(members, "id");
  if (!id) return nullptr;
  boost::system::error_code ec;
  auto v = json::parse(id->value, ec);
  if (ec) return nullptr;
  return v;
}

struct Host {
  web::HeadlessFramework* fw = nullptr;
  std::mutex m;
  bool eof = false;
  std::atomic<int> in_flight{0};

  void answer(const json::value& id, const app::CommandResult& r) {
    std::string line = "{\"id\":" + json::serialize(id);
    if (r)
      line += ",\"ok\":" + *r + "}";
    else
      line += ",\"err\":" + json::serialize(json::value(r.error())) + "}";
    g_out.line(std::move(line));
  }
  // Main thread: an answer known at once, which still goes out behind every event emitted
  // before it, as a command's answer does: behind what the loop holds by now too.
  void answer_in_turn(json::value id, app::CommandResult r) {
    ++in_flight;
    auto* self = this;
    auto say = [self, id = std::move(id), r = std::move(r)] {
      self->answer(id, r);
      --self->in_flight;
    };
    if (!fw->run_on_main_thread(say)) say();
  }

  // Main thread.
  void handle(const std::string& text) {
    util::key_stamps::stamp_line(util::key_stamps::kHandled, text);
    const auto members = protocol::json_text::top_level_members(text);
    auto v = parse_line(text, members);
    if (!v || !v->is_object()) {
      answer_in_turn(id_of(members), marnox::unexpected(std::string("malformed request line")));
      return;
    }
    auto& o = v->as_object();
    json::value id = o.contains("id") ? o.at("id") : json::value(nullptr);
    if (auto* w = o.if_contains("close_window")) {
      if (w->is_string()) fw->simulate_close_request(std::string(w->as_string()));
      return;
    }
    // Lets a test run the link's staleness rules without waiting half a minute.
    if (auto* ms = o.if_contains("advance_wall_clock_ms")) {
      if (ms->is_int64()) app::ws::advance_wall_clock(ms->as_int64());
      return;
    }
    auto* cmd = o.if_contains("cmd");
    if (!cmd || !cmd->is_string()) {
      answer_in_turn(id, marnox::unexpected(std::string("request without \"cmd\"")));
      return;
    }
    // The same path as a page of the client: the framework's routing, the page-origin
    // check and the access table, then the dispatcher with the arguments' own text.
    std::string label = "main";
    if (auto* w = o.if_contains("window"); w && w->is_string()) label = std::string(w->as_string());
    // The arguments go on as the line writes them, as a page's text does: the dispatcher's
    // reading of them is the one that counts.
    std::string args_text;
    if (const auto* a = last_member(members, "args"); a && o.contains("args") && !o.at("args").is_null())
      args_text = std::string(a->value);
    ++in_flight;
    auto* self = this;
    // Main thread; the answer goes out after the events emitted before it (delivered, and so
    // handed to the writer, before the answer reached the loop), so a reader sees them in
    // the order they happened.
    fw->submit(label, std::string(cmd->as_string()), std::move(args_text),
               [self, id](bool ok, const std::string& result) {
                 if (ok)
                   self->answer(id, result);
                 else
                   self->answer(id, marnox::unexpected(result));
                 --self->in_flight;
               });
  }
};

// Shorter link timings for tests: MARNOX_HEADLESS_PING_PERIOD_MS,
// MARNOX_HEADLESS_FRONTEND_WAIT_MS, MARNOX_HEADLESS_PROJECT_WAIT_MS,
// MARNOX_HEADLESS_CHUNK_WAIT_MS (every download's chunks), MARNOX_HEADLESS_PAIRING_SECRET_WAIT_MS and
// MARNOX_HEADLESS_LOCAL_ADDRESSES_WAIT_MS, in milliseconds.
void apply_test_timings() {
  auto ms_of = [](const char* name) -> std::optional<std::chrono::milliseconds> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (*end != '\0' || n <= 0) return std::nullopt;
    return std::chrono::milliseconds(n);
  };
  auto t = app::ws::link_timings();
  if (auto p = ms_of("MARNOX_HEADLESS_PING_PERIOD_MS")) t.ping_period = *p;
  if (auto w = ms_of("MARNOX_HEADLESS_FRONTEND_WAIT_MS")) t.frontend_wait = *w;
  if (auto w = ms_of("MARNOX_HEADLESS_PAIRING_SECRET_WAIT_MS")) t.pairing_secret_wait = *w;
  if (auto w = ms_of("MARNOX_HEADLESS_LOCAL_ADDRESSES_WAIT_MS")) t.local_addresses_wait = *w;
  app::ws::set_link_timings(t);
  // The session commands' waits: MARNOX_HEADLESS_SESSION_CREATE_WAIT_MS, _KILL_WAIT_MS,
  // _KILL_RETRY_MS, _ATTACHMENT_WAIT_MS and _SIDE_CHANNEL_WAIT_MS.
  auto s = app::sessions::session_timings();
  if (auto v = ms_of("MARNOX_HEADLESS_SESSION_CREATE_WAIT_MS")) s.create_wait = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_KILL_WAIT_MS")) s.kill_wait = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_KILL_RETRY_MS")) s.kill_retry_pause = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_ATTACHMENT_WAIT_MS")) s.attachment_wait = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_SIDE_CHANNEL_WAIT_MS")) s.side_channel_wait = *v;
  app::sessions::set_session_timings(s);
  // The project changes' wait and the chunk wait of every download (files and attachments).
  if (auto w = ms_of("MARNOX_HEADLESS_PROJECT_WAIT_MS")) app::files::set_project_wait(*w);
  if (auto w = ms_of("MARNOX_HEADLESS_CHUNK_WAIT_MS")) app::downloads::set_chunk_wait(*w);
  // Discovery: how long the tailscale and docker programs may run, and the limit of one
  // tunnel probe and of its wait for the cluster status.
  auto d = app::discovery::scan_settings();
  if (auto v = ms_of("MARNOX_HEADLESS_DISCOVERY_PROGRAM_WAIT_MS")) d.program_limit = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_DISCOVERY_TUNNEL_PROBE_MS")) d.tunnel_probe_limit = *v;
  if (auto v = ms_of("MARNOX_HEADLESS_DISCOVERY_TUNNEL_STATUS_WAIT_MS")) d.tunnel_status_wait = *v;
  app::discovery::set_scan_settings(d);
}

}  // namespace

int main(int argc, char** argv) {
  // Requests come through std::cin and nothing reads stdin through C's stdio; a request can
  // be an upload of tens of megabytes, which a synchronised std::cin reads a character at a
  // time. Set before any stream is used, as the standard asks.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  // A flood leaves in pieces of a batch: with the pipe's default 64 KiB each one took
  // several writes, each a wait for the reader. Not a pipe, or not allowed: as it is.
  (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
  app::prepare_process();
  apply_test_timings();
  auto state = app::AppState::create();
  auto ctx = app::build_context_on_big_stack();
  web::HeadlessFramework fw(std::move(ctx));
  app::configure_framework(fw, state);
  g_out.start(fw.event_backlog());
  // Main thread: each run of events to the writer as it is delivered, still counted, so the
  // budget holds it from the node's socket to stdout without a moment uncounted.
  fw.set_delivery_sink([](std::vector<web::EventBatch> run) { g_out.events(std::move(run)); });
  Host host;
  host.fw = &fw;
  fw.start(std::vector<std::string>(argv, argv + argc));

  // Requests run on the main thread, in their order, between the framework's other work.
  // A keystroke's line is read here first: short turns, as the main thread's.
  std::thread([&host, &fw] {
    (void)util::ask_for_short_turns();
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      util::key_stamps::stamp_line(util::key_stamps::kLineRead, line);
      auto st = fw.run_on_main_thread([&host, l = std::move(line)] { host.handle(l); });
      if (!st) break;
    }
    // Behind every line, so the end is seen once they have all been handled.
    auto mark_eof = [&host] {
      std::lock_guard lk(host.m);
      host.eof = true;
    };
    if (!fw.run_on_main_thread(mark_eof)) mark_eof();
  }).detach();

  auto finish = [&](int code) {
    // What the last turn posted (the events of windows closing with the last one), within
    // a bound: a link may still be sending.
    for (int i = 0; i < 64 && fw.pump_snapshot() > 0; ++i) {
    }
    g_out.drain();
    // As the client does once its loop has ended.
    app::end_children_at_quit();
    marnox::app::app_log::flush();
    // Output that never reached the reader is no success.
    std::_Exit(g_out.failed() ? 1 : code);
  };

  std::chrono::steady_clock::time_point eof_at{};
  for (;;) {
    // One snapshot at a time, its events to the writer as they are delivered: a node that
    // sends without pause cannot keep the loop from answering, and stdout's pace reaches
    // the reader through the budget the writer holds.
    fw.pump_snapshot();
    if (fw.loop_exited() || fw.window_labels().empty()) finish(0);
    // Nothing more reaches the reader: answering on would be answering no one.
    if (g_out.failed()) finish(1);
    bool eof;
    {
      std::lock_guard lk(host.m);
      eof = host.eof;
    }
    if (eof) {
      // Let commands already started answer (bounded), then end like the client's loop.
      if (eof_at == std::chrono::steady_clock::time_point{}) eof_at = std::chrono::steady_clock::now();
      if (host.in_flight.load() == 0 || std::chrono::steady_clock::now() - eof_at > std::chrono::seconds(5)) finish(0);
    }
    fw.wait_for_work(std::chrono::milliseconds(5));
  }
}
