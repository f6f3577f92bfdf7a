// Many terminals on one link: sixteen sessions, each flooded by the simulated node as fast
// as the link takes it (the node's writer takes one push of each session in turn), through
// marnox-headless to its stdout, while keystrokes are typed into a seventeenth session. In
// the same run, one session flooded alone is the baseline. Prints the aggregate rate
// against the single session's, each session's share of every 1 s window against the
// window's mean, keystroke p50 and p99 against an idle link, the host's hand-offs per MiB
// and its memory.
//
// Every output event is read back: its session, its sequence number (each session's in
// order, none missing) and its text, unescaped and compared with what the node sent (or
// compared byte for byte with an escaped text proven so before). Any fault ends the
// benchmark with status 1.
//
//   many_terminals_bench [rounds] [seconds per flood]
#include <unistd.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "headless_process.hpp"
#include "key_steps.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "terminal_frames.hpp"

namespace {

using marnox::testsupport::SimNode;
using marnox::testsupport::SimSessions;
using Clock = std::chrono::steady_clock;
using Host = marnox::bench::HeadlessProcess;

constexpr std::size_t kSessions = 16;
constexpr std::size_t kFramesPerPush = 16;  // 64 KiB of one session's output per push
constexpr std::size_t kPushesQueued = 32;
constexpr std::size_t kTextBytes = marnox::bench::kFrameBytes - 25;
constexpr int kKeystrokes = 400;
// terminal_text repeats with its salt modulo its seven lines.
constexpr std::size_t kTexts = 7;

const std::array<std::string, kTexts>& texts() {
  static const std::array<std::string, kTexts> all = [] {
    std::array<std::string, kTexts> a;
    for (std::size_t i = 0; i < kTexts; ++i) a[i] = marnox::bench::terminal_text(kTextBytes, i);
    return a;
  }();
  return all;
}
// What frame `seq` of session `s` carries: neighbours differ, and so do the sessions.
const std::string& text_of(std::size_t s, std::uint64_t seq) { return texts()[(seq + s) % kTexts]; }

void put_utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return -1;
  }
  return v;
}

// The body of a JSON string from `p` (just past its opening quote) unescaped into `out`;
// returns the position past the closing quote, or null when the text is no JSON string.
const char* unescape(const char* p, const char* end, std::string& out) {
  out.clear();
  while (p < end) {
    const char* run = p;
    while (p < end && *p != '"' && *p != '\\') ++p;
    out.append(run, p);
    if (p == end) return nullptr;
    if (*p == '"') return p + 1;
    if (++p == end) return nullptr;
    switch (*p++) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        if (end - p < 4) return nullptr;
        int cp = hex4(p);
        p += 4;
        if (cp < 0) return nullptr;
        if (cp >= 0xD800 && cp < 0xDC00) {
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return nullptr;
          const int lo = hex4(p + 2);
          if (lo < 0xDC00 || lo > 0xDFFF) return nullptr;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          p += 6;
        }
        put_utf8(static_cast<std::uint32_t>(cp), out);
        break;
      }
      default: return nullptr;
    }
  }
  return nullptr;
}

// One "kolm:output" event as read back.
struct OutputEvent {
  std::string session;
  std::uint64_t seq = 0;
  std::string data;
};

// Reads the payload of an output event line; the payload's keys come in key order from the
// host, and any other shape is read as JSON.
bool read_output(std::string_view line, OutputEvent& ev) {
  static constexpr std::string_view kHead = "{\"event\":\"kolm:output\",\"payload\":{\"data\":\"";
  if (line.starts_with(kHead)) {
    const char* end = line.data() + line.size();
    const char* p = unescape(line.data() + kHead.size(), end, ev.data);
    static constexpr std::string_view kSeq = ",\"seq\":", kSession = ",\"session_id\":\"";
    if (p && std::string_view(p, end - p).starts_with(kSeq)) {
      p += kSeq.size();
      char* after = nullptr;
      ev.seq = std::strtoull(p, &after, 10);
      p = after;
      if (std::string_view(p, end - p).starts_with(kSession) && end - p >= static_cast<long>(kSession.size() + 37)) {
        ev.session.assign(p + kSession.size(), 36);
        return std::string_view(p + kSession.size() + 36, end - (p + kSession.size() + 36)) == "\"}}";
      }
    }
  }
  boost::system::error_code ec;
  const auto v = boost::json::parse(line, ec);
  if (ec || !v.is_object()) return false;
  const auto* payload = v.as_object().if_contains("payload");
  if (!payload || !payload->is_object()) return false;
  const auto& o = payload->as_object();
  const auto *data = o.if_contains("data"), *seq = o.if_contains("seq"), *session = o.if_contains("session_id");
  if (!data || !data->is_string() || !seq || !seq->is_number() || !session || !session->is_string()) return false;
  ev.data = std::string(data->as_string());
  ev.seq = seq->to_number<std::uint64_t>();
  ev.session = std::string(session->as_string());
  return true;
}

// An output event line in the host's shape, cut from its end: the body of the data string
// (up to the quote before the sequence number; whether it is one JSON string is for the
// caller to prove), the sequence number and the session. False for any other shape.
struct OutputLine {
  std::string_view body, session;
  std::uint64_t seq = 0;
};
bool split_output(std::string_view line, OutputLine& out) {
  static constexpr std::string_view kHead = "{\"event\":\"kolm:output\",\"payload\":{\"data\":\"";
  static constexpr std::string_view kSeq = "\",\"seq\":", kSession = ",\"session_id\":\"", kEnd = "\"}}";
  constexpr std::size_t kUuid = 36;
  if (!line.starts_with(kHead) || !line.ends_with(kEnd)) return false;
  std::string_view rest = line.substr(kHead.size(), line.size() - kHead.size() - kEnd.size());
  if (rest.size() < kUuid + kSession.size()) return false;
  out.session = rest.substr(rest.size() - kUuid);
  rest.remove_suffix(kUuid);
  if (!rest.ends_with(kSession)) return false;
  rest.remove_suffix(kSession.size());
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 20 && rest[rest.size() - 1 - digits] >= '0' &&
         rest[rest.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits == 20) return false;
  out.seq = 0;
  for (char c : rest.substr(rest.size() - digits)) out.seq = out.seq * 10 + static_cast<std::uint64_t>(c - '0');
  rest.remove_suffix(digits);
  if (!rest.ends_with(kSeq)) return false;
  rest.remove_suffix(kSeq.size());
  out.body = rest;
  return true;
}

// Reads the host's stdout on its own thread: checks every output event against what the
// node sent, counts each session's bytes (in total and per 1 s window of the current
// measurement), notes command answers.
class Reader {
 public:
  Reader(Host& host, const std::vector<std::string>& sessions) : host_(host), ids_(sessions) {
    for (std::size_t s = 0; s < sessions.size(); ++s) index_[sessions[s]] = s;
    for (auto& n : delivered_) n = 0;
    for (auto& n : next_seq_) n = 1;
    t_ = std::thread([this] { run(); });
  }
  ~Reader() { t_.join(); }

  bool answered(int id) {
    std::lock_guard lk(mu_);
    return std::find(answered_.begin(), answered_.end(), id) != answered_.end();
  }
  std::string fault() {
    std::lock_guard lk(mu_);
    return fault_;
  }
  // Frames of session `s` read and checked so far.
  std::uint64_t delivered(std::size_t s) const { return delivered_[s].load(); }
  // Output bytes read so far, every session.
  std::uint64_t bytes() const { return bytes_.load(); }

  // Starts counting each session's bytes per 1 s window from now; `windows` takes them.
  void start_windows() {
    std::lock_guard lk(mu_);
    windows_.clear();
    origin_ = Clock::now();
    counting_ = true;
  }
  std::vector<std::array<std::uint64_t, kSessions>> windows() {
    std::lock_guard lk(mu_);
    counting_ = false;
    return windows_;
  }

 private:
  void note_fault(std::string f) {
    std::lock_guard lk(mu_);
    if (fault_.empty()) fault_ = std::move(f);
  }

  void on_line(std::string_view line) {
    if (line.starts_with("{\"id\":")) {
      std::lock_guard lk(mu_);
      answered_.push_back(std::atoi(line.data() + 6));
      return;
    }
    if (!line.starts_with("{\"event\":\"kolm:output\"")) return;
    // The host's own shape is cut from its end, and its text compared in the escaped form
    // once it was read; any other shape is read whole.
    OutputLine parts;
    const bool cut = split_output(line, parts);
    if (!cut && !read_output(line, ev_))
      return note_fault("an output event that does not read: " + std::string(line.substr(0, 200)));
    const std::string_view session = cut ? parts.session : std::string_view(ev_.session);
    const std::uint64_t seq = cut ? parts.seq : ev_.seq;
    auto it = index_.find(session);
    if (it == index_.end()) return note_fault("output of a session nobody flooded: " + std::string(session));
    const std::size_t s = it->second;
    if (seq != next_seq_[s])
      return note_fault("session " + std::to_string(s) + ": frame " + std::to_string(seq) + " where " +
                        std::to_string(next_seq_[s]) + " was due");
    const std::string& text = text_of(s, seq);
    std::string* escaped = cut ? &escaped_[(seq + s) % kTexts] : nullptr;
    if (!escaped || parts.body != *escaped) {
      const char* end = parts.body.data() + parts.body.size() + 1;  // past the closing quote
      const bool read = !escaped || unescape(parts.body.data(), end, ev_.data) == end;
      if (!read || ev_.data != text)
        return note_fault("session " + std::to_string(s) + ": frame " + std::to_string(seq) + " carries other bytes");
      if (escaped) escaped->assign(parts.body);
    }
    const std::size_t n = text.size();
    ++next_seq_[s];
    delivered_[s] += 1;
    bytes_ += n;
    std::lock_guard lk(mu_);
    if (counting_) {
      const auto w = static_cast<std::size_t>(std::chrono::duration<double>(Clock::now() - origin_).count());
      if (windows_.size() <= w) windows_.resize(w + 1, {});
      windows_[w][s] += n;
    }
  }

  void run() {
    std::vector<char> buf(4 << 20);
    std::size_t kept = 0;  // bytes of an unfinished line at the front of buf
    for (;;) {
      if (kept == buf.size()) buf.resize(buf.size() * 2);
      const ssize_t n = ::read(host_.out, buf.data() + kept, buf.size() - kept);
      if (n <= 0) return;
      const char* p = buf.data();
      const char* end = buf.data() + kept + n;
      for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) break;
        on_line(std::string_view(p, nl - p));
        p = nl + 1;
      }
      kept = static_cast<std::size_t>(end - p);
      std::memmove(buf.data(), p, kept);
    }
  }

  Host& host_;
  std::vector<std::string> ids_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::array<std::atomic<std::uint64_t>, kSessions> delivered_;
  std::array<std::uint64_t, kSessions> next_seq_{};  // reader thread
  std::atomic<std::uint64_t> bytes_{0};
  OutputEvent ev_;  // reader thread
  // Reader thread: each text's JSON string body as the host wrote it, from an event whose
  // body was unescaped and compared with the text. A later body equal to it byte for byte is
  // the same JSON string, so it carries the same text: one memcmp, where unescaping every
  // event took the checker as much CPU as the host's own work on it.
  std::array<std::string, kTexts> escaped_;
  std::mutex mu_;
  std::vector<int> answered_;
  std::string fault_;
  bool counting_ = false;
  Clock::time_point origin_;
  std::vector<std::array<std::uint64_t, kSessions>> windows_;
  std::thread t_;
};

// The node's side of a flood: pushes kFramesPerPush frames of each active session in turn,
// each as soon as fewer than kPushesQueued (2 MiB) wait to be written: enough that the
// node's own sleeps, long on a busy machine, do not set the rate.
class Flood {
 public:
  Flood(SimNode& node, const std::vector<marnox::protocol::Uuid>& ids, std::size_t active)
      : node_(node), ids_(ids), active_(active) {
    t_ = std::thread([this] { run(); });
  }
  void stop() {
    stop_ = true;
    if (t_.joinable()) t_.join();
  }
  ~Flood() { stop(); }
  // Frames pushed for session s (its next sequence number minus one), valid after stop().
  static std::uint64_t pushed(std::size_t s) { return next_[s] - 1; }

 private:
  void run() {
    std::string chunk;
    while (!stop_) {
      for (std::size_t s = 0; s < active_ && !stop_; ++s) {
        // 2 MiB last the node 20 ms at 100 MB/s: a look each millisecond keeps it fed, where
        // one each 100 us woke this thread ten thousand times a second, on the cores the host
        // under measure shares with it.
        while (node_.queued_outbound() >= kPushesQueued && !stop_)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        chunk.clear();
        for (std::size_t i = 0; i < kFramesPerPush; ++i) {
          const std::uint64_t seq = next_[s]++;
          chunk += SimNode::binary_frame_bytes(SimSessions::output_frame(ids_[s], seq, text_of(s, seq)));
        }
        node_.push_raw(chunk);
      }
    }
  }
  SimNode& node_;
  const std::vector<marnox::protocol::Uuid>& ids_;
  std::size_t active_;
  std::atomic<bool> stop_{false};
  std::thread t_;
  // Each session's next sequence number, kept across floods: the host's reader checks one
  // stream per session over the whole run.
  static inline std::array<std::uint64_t, kSessions> next_ = [] {
    std::array<std::uint64_t, kSessions> a{};
    a.fill(1);
    return a;
  }();
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}
double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// The phases a keystroke is typed in, for the steps' report.
enum Phase { kIdlePhase, kFloodPhase };
marnox::bench::KeySteps key_steps;

// Types kKeystrokes keystrokes into `session`, each once the one before reached the node
// and a typist's pause later; returns each one's time from its line to the node, in us.
std::vector<double> type_keys(Host& host, SimNode& node, const std::string& session, int& next_id, Phase phase) {
  std::vector<double> out;
  const std::size_t base = node.sessions().arrival_times("send_pty_input").size();
  for (int i = 0; i < kKeystrokes; ++i) {
    const auto t0 = Clock::now();
    host.send("{\"id\":" + std::to_string(next_id++) + R"(,"cmd":"send_pty_input","args":{"sessionId":")" + session +
              R"(","data":[)" + std::to_string(i % 256) + "]}}");
    std::vector<Clock::time_point> got;
    // The time is the node's stamp of the arrival, not when this look saw it: a look each
    // 200 us measures as well as one each 20 us, which took a core from the host.
    while ((got = node.sessions().arrival_times("send_pty_input")).size() <= base + i) {
      if (Clock::now() > t0 + std::chrono::seconds(10)) throw std::runtime_error("a keystroke never arrived");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    out.push_back(std::chrono::duration<double, std::micro>(got[base + i] - t0).count());
    key_steps.typed(phase, t0, got[base + i]);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return out;
}

// The host's resident memory at its peak while watched.
class RssWatch {
 public:
  explicit RssWatch(pid_t pid) : t_([this, pid] {
    while (!done_) {
      peak_ = std::max(peak_.load(), marnox::bench::rss_kib(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }) {}
  long stop() {
    done_ = true;
    t_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  std::thread t_;
};

struct FloodResult {
  double mbps = 0;                // output bytes per second, every session
  double min_share = 0;           // the least share of a session in a full 1 s window, over the mean
  std::size_t windows = 0;        // full windows
  double handoffs_per_mib = 0;
  long rss_peak_kib = 0;
  std::vector<double> keystrokes;  // us, when typed during the flood
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "many_terminals_bench: FAILED: %s\n", why.c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

// Floods `active` sessions for `seconds` (after a settling half second), typing into
// `typed` all the while when it is not empty, then waits until every frame pushed has been
// read back in order.
FloodResult flood(Host& host, SimNode& node, Reader& reader, const std::vector<marnox::protocol::Uuid>& ids,
                  std::size_t active, double seconds, const std::string& typed, int& next_id) {
  FloodResult r;
  RssWatch rss(host.pid);
  Flood f(node, ids, active);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::uint64_t b0 = reader.bytes();
  const long long switches0 = marnox::bench::voluntary_switches(host.pid);
  const auto t0 = Clock::now();
  reader.start_windows();
  if (!typed.empty()) r.keystrokes = type_keys(host, node, typed, next_id, kFloodPhase);
  const auto until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::uint64_t b1 = reader.bytes();
  const long long switches1 = marnox::bench::voluntary_switches(host.pid);
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  auto windows = reader.windows();
  f.stop();
  // Nothing lost: every frame pushed arrives, in order (the reader checks the order).
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  for (std::size_t s = 0; s < kSessions; ++s) {
    while (reader.delivered(s) < Flood::pushed(s) && reader.fault().empty() && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!reader.fault().empty()) fail(reader.fault());
    if (reader.delivered(s) != Flood::pushed(s))
      fail("session " + std::to_string(s) + ": " + std::to_string(reader.delivered(s)) + " of " +
           std::to_string(Flood::pushed(s)) + " frames arrived");
  }
  r.rss_peak_kib = rss.stop();
  r.mbps = static_cast<double>(b1 - b0) / secs / 1e6;
  r.handoffs_per_mib = static_cast<double>(switches1 - switches0) / (static_cast<double>(b1 - b0) / (1 << 20));
  // The last window is cut short by the end of the measurement.
  if (!windows.empty()) windows.pop_back();
  r.windows = windows.size();
  r.min_share = 1;
  for (const auto& w : windows) {
    double sum = 0;
    for (std::size_t s = 0; s < active; ++s) sum += static_cast<double>(w[s]);
    const double mean = sum / static_cast<double>(active);
    for (std::size_t s = 0; s < active; ++s)
      r.min_share = std::min(r.min_share, mean > 0 ? static_cast<double>(w[s]) / mean : 0.0);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double seconds = argc > 2 ? std::max(2.0, std::atof(argv[2])) : 5.0;

  SimNode node;
  std::vector<marnox::protocol::Uuid> ids;
  std::vector<std::string> names;
  for (std::size_t s = 0; s < kSessions; ++s) {
    auto info = SimSessions::make("/srv/job" + std::to_string(s));
    node.sessions().add(info);
    ids.push_back(info.id);
    names.push_back(info.id.to_string());
  }
  auto typed_info = SimSessions::make("/srv/typed");
  node.sessions().add(typed_info);
  const std::string typed = typed_info.id.to_string();

  Host host;
  Reader reader(host, names);
  host.send(R"({"id":1,"cmd":"connect","args":{"addresses":[")" + node.plain_address() + R"("],"token":"node-token"}})");
  for (int i = 0; i < 1000 && !reader.answered(1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!reader.answered(1)) fail("the host did not connect");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long rss_idle = marnox::bench::rss_kib(host.pid);

  int next_id = 100;
  std::vector<double> idle_keys, busy_keys, single_mbps, many_mbps, ratios, shares, single_handoffs, many_handoffs;
  long single_rss = 0, many_rss = 0;
  std::size_t windows = 0;
  for (int round = 1; round <= rounds; ++round) {
    const auto idle = type_keys(host, node, typed, next_id, kIdlePhase);
    idle_keys.insert(idle_keys.end(), idle.begin(), idle.end());
    const FloodResult one = flood(host, node, reader, ids, 1, seconds, "", next_id);
    const FloodResult many = flood(host, node, reader, ids, kSessions, seconds, typed, next_id);
    busy_keys.insert(busy_keys.end(), many.keystrokes.begin(), many.keystrokes.end());
    single_mbps.push_back(one.mbps);
    many_mbps.push_back(many.mbps);
    ratios.push_back(many.mbps / one.mbps);
    shares.push_back(many.min_share);
    single_handoffs.push_back(one.handoffs_per_mib);
    many_handoffs.push_back(many.handoffs_per_mib);
    single_rss = std::max(single_rss, one.rss_peak_kib);
    many_rss = std::max(many_rss, many.rss_peak_kib);
    windows += many.windows;
    std::printf("round %d: one session %.1f MB/s, %zu sessions %.1f MB/s (%.2fx), least share of a 1 s window "
                "%.2f of the mean over %zu windows, keystroke p99 idle %.0f us, under output %.0f us\n",
                round, one.mbps, kSessions, many.mbps, many.mbps / one.mbps, many.min_share, many.windows,
                percentile(idle, 0.99), percentile(many.keystrokes, 0.99));
    std::fflush(stdout);
  }
  host.send(R"({"id":2,"close_window":"main"})");

  const double i50 = percentile(idle_keys, 0.5), i99 = percentile(idle_keys, 0.99);
  const double b50 = percentile(busy_keys, 0.5), b99 = percentile(busy_keys, 0.99);
  const double least_share = *std::min_element(shares.begin(), shares.end());
  std::printf("every session's output complete and in order: %zu sessions, each frame's bytes compared\n", kSessions);
  std::printf("aggregate of %zu sessions on one link: %.1f MB/s, one session alone: %.1f MB/s, ratio %.2fx "
              "(median of %d rounds; goal: >= 0.80x)\n",
              kSessions, median(many_mbps), median(single_mbps), median(ratios), rounds);
  std::printf("least share of a session in any 1 s window: %.2f of the window's mean (%zu windows; goal: >= 0.67)\n",
              least_share, windows);
  std::printf("keystroke to node into a 17th session, idle link: p50 %.0f us, p99 %.0f us; under %zu floods: "
              "p50 %.0f us, p99 %.0f us; ratio p50 %.2fx, p99 %.2fx (goal: p99 <= 2x)\n",
              i50, i99, kSessions, b50, b99, b50 / i50, b99 / i99);
  std::printf("host thread hand-offs (voluntary context switches) per MiB of output: %zu sessions %.1f, one session "
              "%.1f (medians)\n",
              kSessions, median(many_handoffs), median(single_handoffs));
  key_steps.report({"idle link", std::to_string(kSessions) + " floods"});
  std::printf("host rss: idle %.1f MiB, peak with one session %.1f MiB (+%.1f), with %zu sessions %.1f MiB (+%.1f); "
              "ratio of the growths %.2fx (the host holds at most 8 MiB of events for its stdout)\n",
              rss_idle / 1024.0, single_rss / 1024.0, (single_rss - rss_idle) / 1024.0, kSessions, many_rss / 1024.0,
              (many_rss - rss_idle) / 1024.0,
              single_rss > rss_idle ? static_cast<double>(many_rss - rss_idle) / static_cast<double>(single_rss - rss_idle)
                                    : 0.0);
  return 0;
}
