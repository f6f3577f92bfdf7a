#pragma once
// Chaos on the simulated node's WebSocket links: on a seed, each connection mangles its own
// transport at rates the test sets (frames delayed, split, coalesced, cut off with the
// link; answers late, twice or never; junk frames between good ones; pongs withheld; the
// TLS handshake refused or stalled). The domains above never see it: they answer as
// always, and the link under them misbehaves.
//
// Every decision is drawn from a stream of its own, seeded by the seed, the connection's
// number (in accept order) and the kind of decision, so the same seed over the same
// traffic replays the same faults, and pings arriving at other moments do not shift the
// decisions about frames.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace marnox::testsupport {

// Each a probability in [0, 1].
struct ChaosRates {
  double delay = 0;           // a frame held back up to max_delay before it goes out
  double split = 0;           // a frame written in two to five pieces with pauses between
  double coalesce = 0;        // a frame held to go out in one write with the ones after it
  double drop_mid_frame = 0;  // the link ends inside a frame (TCP close, no closing handshake)
  double late = 0;            // an answer to a request goes out up to max_late later
  double twice = 0;           // an answer goes out twice
  double never = 0;           // an answer never goes out
  double undecodable = 0;     // a frame that decodes as no message, before a good one
  double oversized = 0;       // a frame larger than a client takes, before a good one (ends the link)
  double unknown = 0;         // a message of an unknown type or a binary frame of an unknown kind
  double withhold_pong = 0;   // a client ping left unanswered
  double refuse_tls = 0;      // a TLS connection closed on its ClientHello
  double stall_tls = 0;       // a TLS handshake held for tls_stall before the node answers it
};

// Sets the rate of that name ("split", "refuse_tls", ...: the member's name); false for
// a name that is none of them.
bool set_chaos_rate(ChaosRates& rates, std::string_view name, double rate);
// A command line's "NAME=RATE" with NAME one of those names; nullopt otherwise.
std::optional<std::pair<std::string, double>> parse_chaos_rate(std::string_view text);

struct ChaosOptions {
  std::uint64_t seed = 1;
  ChaosRates rates;
  std::chrono::milliseconds max_delay{30};
  std::chrono::milliseconds max_late{500};
  std::chrono::milliseconds tls_stall{1500};
};

// One connection's chaos. Runs on that connection's own thread only.
class ConnectionChaos {
 public:
  // Writes bytes to the link; false when the link is gone.
  using Write = std::function<bool(std::string_view)>;
  // Records one injected fault ("c3 frame 17 split 4").
  using Trace = std::function<void(std::string)>;

  ConnectionChaos(const ChaosOptions& options, int connection, Trace trace);

  enum class Tls { Go, Refuse, Stall };
  Tls tls_handshake();
  bool withhold_pong();

  enum class Answer { Once, Never, Twice, Late };
  // What becomes of the next answer; `late_by` is set for Late.
  Answer answer(std::chrono::milliseconds& late_by);

  // Writes one whole WebSocket frame the chaotic way. `junk` allows junk frames before it
  // (only once the link is authenticated: before that the client reads one reply and no
  // node would send anything else). False when the link is gone or chaos ended it.
  bool write_frame(const Write& write, std::string frame, bool junk);
  // Writes the frames held for coalescing; called before the node waits for input.
  bool flush(const Write& write);
  // True once chaos has ended the link (cut a frame, sent an oversized one): nothing more
  // may be written and the node closes the connection.
  bool ended() const { return ended_; }

  std::chrono::milliseconds tls_stall() const { return options_.tls_stall; }

 private:
  bool draw(std::mt19937_64& rng, double rate);
  void note(const char* kind, std::uint64_t n, const std::string& what);

  ChaosOptions options_;
  int connection_;
  Trace trace_;
  std::mt19937_64 frames_, answers_, pongs_, tls_;
  std::uint64_t frame_n_ = 0, answer_n_ = 0, pong_n_ = 0;
  std::string held_;  // coalesced frames not yet written
  bool ended_ = false;
};

}  // namespace marnox::testsupport
