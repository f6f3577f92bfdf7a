#pragma once
// Events on their way into one page. Main thread, but the counters.
#include <atomic>
#include <cstdint>
#include <deque>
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
// pieces go to the page as scripts (the framework's send_calls), each written with its call
// around it from the start, so it is handed over as it is. (Answering a script message with
// each piece as a string instead makes a large JavaScriptCore string in this process per
// piece; with WebKitGTK 2.50 that aborted the process in the allocator's large heap now and
// then.) A piece is cut at kPieceBytes, so one parse never keeps the page's loop from its
// timers and input for long; below a MiB, the cost of each call (in this process's main
// thread and in the web process) takes more of a flood's time than the bytes do. The runs a
// piece holds count as delivered once the page has taken the piece.
struct EventFeed {
  static constexpr std::size_t kPieceBytes = 1u << 20;
  // How the pieces are written: as a script that calls the page's delivery, or as JSON
  // text alone (the fetching way); with `ascii`, characters outside ASCII as escapes.
  struct Shape {
    bool script = true;
    bool ascii = true;
  };
  struct Piece {
    std::string body;  // the opening and the pairs; take() closes it
    std::vector<std::shared_ptr<void>> runs;
    bool script = true;
  };
  std::deque<Piece> waiting;
  // Bodies of pieces handed over, kept for the pieces after them: a piece's MiB written
  // into memory that is already there instead of pages faulted in afresh each time. Two,
  // since one run of events may open more than one piece before any is handed over; at
  // most two MiB kept for a window that has had output.
  static constexpr std::size_t kMostSpares = 2;
  std::vector<std::string> spares;

  // Drops what is queued for a page that is gone (a new load): it would never take it.
  void reset() { waiting.clear(); }
  // A payload of the page's own form (EventBatch::Form::Page) goes in as it is. Any other
  // is JSON text of any writer: for a script, one with a "__proto__" key (written as it is
  // or with escapes) is written as a call of JSON.parse, since in a literal that key would
  // set the object's prototype instead of making a member; with `ascii`, its characters
  // outside ASCII are written as escapes (append_ascii).
  void add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, Shape shape);
  // The oldest waiting piece, closed: the text to hand over. There is one.
  Piece take();
  // Keeps the body of a piece that was handed over (and copied) for the next piece.
  void give_back(std::string body) {
    body.clear();
    if (spares.size() < kMostSpares && body.capacity() >= kPieceBytes) spares.push_back(std::move(body));
  }
};

}  // namespace marnox::web::gtk
