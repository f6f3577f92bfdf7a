#include "marnox/testsupport/sim_chaos.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace marnox::testsupport {

namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

std::uint64_t stream_seed(std::uint64_t seed, int connection, std::uint64_t kind) {
  return splitmix(splitmix(seed) ^ splitmix((static_cast<std::uint64_t>(connection) << 8) | kind));
}

// In [0, 1); the same on every standard library, unlike the distributions.
double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

std::uint64_t below(std::mt19937_64& rng, std::uint64_t n) { return n ? rng() % n : 0; }

std::string ws_header(std::uint8_t opcode, std::uint64_t len) {
  std::string f;
  f.push_back(static_cast<char>(0x80 | opcode));
  if (len < 126) {
    f.push_back(static_cast<char>(len));
  } else if (len <= 0xffff) {
    f.push_back(126);
    f.push_back(static_cast<char>(len >> 8));
    f.push_back(static_cast<char>(len & 0xff));
  } else {
    f.push_back(127);
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((len >> (8 * i)) & 0xff));
  }
  return f;
}

std::string chaos_ws_frame(std::uint8_t opcode, std::string_view payload) { return ws_header(opcode, payload.size()).append(payload); }

// Frames that decode as no message: not JSON, a known type with a field of the wrong
// kind, a cut array, a binary output frame too short for its header.
std::string undecodable_frame(std::uint64_t pick) {
  switch (pick % 4) {
    case 0: return chaos_ws_frame(0x1, "{not json");
    case 1: return chaos_ws_frame(0x1, R"({"type":"task_deleted","task_id":7})");
    case 2: return chaos_ws_frame(0x1, "[1,2");
    default: return chaos_ws_frame(0x2, std::string("\x01\x00\x00\x00\x01\x00", 6));
  }
}

// A message of a type no client knows, or a binary frame of a kind no client knows.
std::string unknown_frame(std::uint64_t pick, std::uint64_t n) {
  if (pick % 2 == 0) return chaos_ws_frame(0x1, R"({"type":"chaos_unknown_)" + std::to_string(pick % 7) + R"(","n":)" + std::to_string(n) + "}");
  return chaos_ws_frame(0x2, std::string("\x7e", 1) + std::string(8 + pick % 32, static_cast<char>(pick)));
}

// The header of a binary frame of 8 GiB, far beyond what a client takes, and a little of
// its payload: nothing after it can be read as a frame again.
std::string oversized_frame() { return ws_header(0x2, 8ull << 30).append(4096, 'x'); }

}  // namespace

bool set_chaos_rate(ChaosRates& r, std::string_view name, double rate) {
  const std::pair<std::string_view, double*> rates[] = {
      {"delay", &r.delay},         {"split", &r.split},
      {"coalesce", &r.coalesce},   {"drop_mid_frame", &r.drop_mid_frame},
      {"late", &r.late},           {"twice", &r.twice},
      {"never", &r.never},         {"undecodable", &r.undecodable},
      {"oversized", &r.oversized}, {"unknown", &r.unknown},
      {"withhold_pong", &r.withhold_pong}, {"refuse_tls", &r.refuse_tls},
      {"stall_tls", &r.stall_tls}};
  for (const auto& [n, p] : rates)
    if (n == name) {
      *p = rate;
      return true;
    }
  return false;
}

std::optional<std::pair<std::string, double>> parse_chaos_rate(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string name(text.substr(0, eq));
  ChaosRates probe;
  if (!set_chaos_rate(probe, name, 0)) return std::nullopt;
  return std::pair{std::move(name), std::atof(std::string(text.substr(eq + 1)).c_str())};
}

ConnectionChaos::ConnectionChaos(const ChaosOptions& options, int connection, Trace trace)
    : options_(options),
      connection_(connection),
      trace_(std::move(trace)),
      frames_(stream_seed(options.seed, connection, 1)),
      answers_(stream_seed(options.seed, connection, 2)),
      pongs_(stream_seed(options.seed, connection, 3)),
      tls_(stream_seed(options.seed, connection, 4)) {}

bool ConnectionChaos::draw(std::mt19937_64& rng, double rate) { return unit(rng) < rate; }

void ConnectionChaos::note(const char* kind, std::uint64_t n, const std::string& what) {
  if (trace_) trace_("c" + std::to_string(connection_) + " " + kind + " " + std::to_string(n) + " " + what);
}

ConnectionChaos::Tls ConnectionChaos::tls_handshake() {
  // Two draws every time, so one decision never shifts the next.
  const bool refuse = draw(tls_, options_.rates.refuse_tls);
  const bool stall = draw(tls_, options_.rates.stall_tls);
  if (refuse) return note("tls", 0, "refused"), Tls::Refuse;
  if (stall) return note("tls", 0, "stalled"), Tls::Stall;
  return Tls::Go;
}

bool ConnectionChaos::withhold_pong() {
  const auto n = pong_n_++;
  if (!draw(pongs_, options_.rates.withhold_pong)) return false;
  note("pong", n, "withheld");
  return true;
}

ConnectionChaos::Answer ConnectionChaos::answer(std::chrono::milliseconds& late_by) {
  const auto n = answer_n_++;
  std::mt19937_64 rng(answers_());
  const auto& r = options_.rates;
  const double u = unit(rng);
  late_by = std::chrono::milliseconds(1 + below(rng, static_cast<std::uint64_t>(std::max<long>(1, options_.max_late.count()))));
  if (u < r.never) return note("answer", n, "never"), Answer::Never;
  if (u < r.never + r.twice) return note("answer", n, "twice"), Answer::Twice;
  if (u < r.never + r.twice + r.late) {
    note("answer", n, "late " + std::to_string(late_by.count()) + "ms");
    return Answer::Late;
  }
  return Answer::Once;
}

bool ConnectionChaos::flush(const Write& write) {
  if (ended_) return false;
  if (held_.empty()) return true;
  std::string out;
  out.swap(held_);
  return write(out);
}

bool ConnectionChaos::write_frame(const Write& write, std::string frame, bool junk) {
  if (ended_) return false;
  const auto n = frame_n_++;
  // One draw of the stream per frame; every decision about the frame comes from it.
  std::mt19937_64 rng(frames_());
  const auto& r = options_.rates;
  const bool drop = draw(rng, r.drop_mid_frame);
  const bool undecodable = draw(rng, r.undecodable);
  const bool unknown = draw(rng, r.unknown);
  const bool oversized = draw(rng, r.oversized);
  const bool delay = draw(rng, r.delay);
  const bool split = draw(rng, r.split);
  const bool coalesce = draw(rng, r.coalesce);
  const std::uint64_t pick = rng();

  std::string out;
  out.swap(held_);
  if (junk && undecodable) {
    note("frame", n, "undecodable before");
    out += undecodable_frame(pick);
  }
  if (junk && unknown) {
    note("frame", n, "unknown before");
    out += unknown_frame(pick >> 8, n);
  }
  if (junk && oversized) {
    note("frame", n, "oversized before");
    out += oversized_frame();
    (void)write(out);
    ended_ = true;
    return false;
  }
  if (drop) {
    // At least one byte of the frame goes out and at least one is missing.
    const std::size_t keep = 1 + below(rng, frame.size() > 1 ? frame.size() - 1 : 1);
    note("frame", n, "link dropped after " + std::to_string(keep) + " of " + std::to_string(frame.size()) + " bytes");
    out += frame.substr(0, keep);
    (void)write(out);
    ended_ = true;
    return false;
  }
  if (delay) {
    const auto ms = std::chrono::milliseconds(1 + below(rng, static_cast<std::uint64_t>(std::max<long>(1, options_.max_delay.count()))));
    note("frame", n, "delayed " + std::to_string(ms.count()) + "ms");
    // What was held goes out first: a delay holds back this frame, not the ones before it.
    if (!out.empty() && !write(out)) return false;
    out.clear();
    std::this_thread::sleep_for(ms);
  }
  out += frame;
  if (coalesce) {
    note("frame", n, "coalesced");
    held_ = std::move(out);
    return true;
  }
  if (split && out.size() > 1) {
    const std::size_t pieces = std::min<std::size_t>(2 + below(rng, 4), out.size());
    note("frame", n, "split " + std::to_string(pieces));
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < pieces; ++i) cuts.push_back(1 + below(rng, out.size() - 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(out.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      if (cut <= from) continue;
      if (from > 0) std::this_thread::sleep_for(std::chrono::microseconds(below(rng, 3000)));
      if (!write(std::string_view(out).substr(from, cut - from))) return false;
      from = cut;
    }
    return true;
  }
  return write(out);
}

}  // namespace marnox::testsupport
