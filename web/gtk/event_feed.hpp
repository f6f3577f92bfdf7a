#pragma once
// Events on their way into one page. Main thread, but the counters.
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "marnox/web/event_batch.hpp"

namespace marnox::web::gtk {

// Any thread: hand-offs on the way into the pages, read by the page benchmark.
struct EventStats {
  std::atomic<std::uint64_t> wakes{0}, runs{0}, page_hand_offs{0}, page_requests{0};
};
inline EventStats g_stats;

// Events waiting for one page, in pieces: each a JSON array of [name, payload] pairs, so
// the page parses the payloads once as JSON text instead of compiling them as script. The
// pieces go to the page as scripts (the window's send_calls), or, with the fetching way,
// the page asks for them in numbered pieces by a POST to kEventsPath on our scheme with the
// window's key, the piece's number and how many pieces it has taken, and keeps a few such
// requests out, so that the next piece is on its way while the page parses one. (Answering
// a script message with each piece as a string instead makes a large JavaScriptCore string
// in this process per piece; with WebKitGTK 2.50 that aborted the process in the
// allocator's large heap now and then.) A piece is cut at kPieceBytes, so one parse never
// keeps the page's loop from its timers and input for long. The runs a piece holds count
// as delivered once the page says it has taken the piece.
struct EventFeed {
  static constexpr std::size_t kPieceBytes = 512u << 10;
  struct Piece {
    std::string body;  // "[" and the pairs, without the closing bracket
    std::vector<std::shared_ptr<void>> runs;
  };
  struct Served {
    std::uint64_t number;
    std::vector<std::shared_ptr<void>> runs;
  };
  std::deque<Piece> waiting;
  std::deque<Served> served;  // answered, held until the page has taken them
  std::map<std::uint64_t, WebKitURISchemeRequest*> asks;  // the page's requests by number, held while nothing waits
  std::uint64_t next = 0;  // the number of the next piece answered
  bool pulling = false;  // the page has asked since its load began

  EventFeed() = default;
  EventFeed(const EventFeed&) = delete;
  EventFeed& operator=(const EventFeed&) = delete;
  ~EventFeed() { drop_asks(); }
  // Drops what is queued for a page that is gone (a new load): it would never ask for it.
  void reset();
  // With `as_script`, the pieces are for a script: a payload with a "__proto__" key is
  // written as a call of JSON.parse, since in a literal that key would set the object's
  // prototype instead of making a member.
  // With `ascii`, characters outside ASCII are written as escapes (append_ascii).
  void add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, bool as_script = false,
           bool ascii = false);
  // The page's request for piece `number`, having taken `taken` pieces: answered now when
  // the piece waits, else held. Takes a reference of its own.
  void take_request(WebKitURISchemeRequest* req, std::uint64_t number, std::uint64_t taken);
  // Answers the held requests in their order with the pieces that wait.
  void answer();
  void drop_asks();
};

}  // namespace marnox::web::gtk
