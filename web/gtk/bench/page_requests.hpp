#pragma once
// The ways of delivering events that only the page benchmark measures against the one in
// use; built only with MARNOX_PAGE_EVENT_WAYS. Main thread, as the rest of the backend.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../bridge_scripts.hpp"
#include "../event_feed.hpp"

namespace marnox::web::gtk {

struct WinCtx;

// The fetching way: the page asks for the feed's pieces by number, with a POST to
// kEventsPath on our scheme with the window's key, the piece's number and how many pieces
// it has taken, and keeps a few such requests out, so that the next piece is on its way
// while the page parses one. The runs of a piece count as delivered once a later request
// says the page has taken it.
struct PageRequests {
  struct Served {
    std::uint64_t number;
    std::vector<std::shared_ptr<void>> runs;
  };
  std::deque<Served> served;  // answered, held until the page has taken them
  std::map<std::uint64_t, WebKitURISchemeRequest*> asks;  // the page's requests by number, held while nothing waits
  std::uint64_t next = 0;  // the number of the next piece answered
  bool pulling = false;  // the page has asked since its load began

  PageRequests() = default;
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;
  ~PageRequests() { drop_asks(); }
  void reset();
  // The page's request for piece `number`, having taken `taken` pieces: answered now when
  // the piece waits, else held. Takes a reference of its own.
  void take_request(EventFeed& feed, WebKitURISchemeRequest* req, std::uint64_t number, std::uint64_t taken);
  // Answers the held requests in their order with the pieces that wait.
  void answer(EventFeed& feed);
  void drop_asks();
};

// The way the benchmark chose (MARNOX_PAGE_EVENTS), else the one in use.
EventWay event_way_from_environment();
// The former way, kept to be measured against: one script per window for a run of events.
void deliver_by_script(WinCtx* w, const std::vector<const EventBatch*>& batches, std::shared_ptr<void> done);

}  // namespace marnox::web::gtk
