// The pieces of events for one page. Main thread.
#include "event_feed.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

#include "bridge_scripts.hpp"
#include "scheme_reply.hpp"

namespace marnox::web::gtk {

void EventFeed::reset() {
  waiting.clear();
  served.clear();
  drop_asks();
  next = 0;
  pulling = false;
}

void EventFeed::add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, bool as_script,
                    bool ascii) {
  for (const auto* b : batches)
    for (std::size_t i = 0; i < b->size(); ++i) {
      const auto ev = (*b)[i];
      if (waiting.empty() || waiting.back().body.size() >= kPieceBytes) {
        waiting.emplace_back();
        waiting.back().body.reserve(kPieceBytes + 8192);
        waiting.back().body.push_back('[');
      }
      Piece& p = waiting.back();
      if (p.runs.empty() || p.runs.back() != done) p.runs.push_back(done);
      if (p.body.size() > 1) p.body.push_back(',');
      // Valid event names need no escaping; payloads are our own JSON.
      p.body.append("[\"").append(ev.name).append("\",");
      std::string quoted;
      std::string_view text = ev.payload;
      if (as_script && text.find("\"__proto__\"") != std::string_view::npos) {
        quoted = "JSON.parse(" + boost::json::serialize(boost::json::string_view(text.data(), text.size())) + ")";
        text = quoted;
      }
      if (ascii) append_ascii(p.body, text);
      else p.body.append(text);
      p.body.push_back(']');
    }
  if (!as_script) answer();
}

void EventFeed::take_request(WebKitURISchemeRequest* req, std::uint64_t number, std::uint64_t taken) {
  ++g_stats.page_requests;
  pulling = true;
  while (!served.empty() && served.front().number < taken) served.pop_front();
  // A number answered before: the page lost that answer (it went away, or its parse
  // failed) and asks again; what it held is gone.
  if (number < next) return finish_json_request(req, "[]", 200);
  if (auto it = asks.find(number); it != asks.end()) {
    // Asked twice: the earlier request belongs to a page that gave up on it.
    finish_json_request(it->second, "[]", 200);
    g_object_unref(it->second);
    asks.erase(it);
  }
  if (asks.size() >= std::size_t(kMostAsks)) return finish_json_request(req, "[]", 429);
  asks.emplace(number, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req)));
  answer();
}

void EventFeed::answer() {
  while (!waiting.empty() && !asks.empty() && asks.begin()->first == next) {
    WebKitURISchemeRequest* req = asks.begin()->second;
    asks.erase(asks.begin());
    Piece piece = std::move(waiting.front());
    waiting.pop_front();
    ++g_stats.page_hand_offs;
    piece.body.push_back(']');
    served.push_back(Served{next++, std::move(piece.runs)});
    finish_json_request(req, std::move(piece.body), 200);
    g_object_unref(req);
  }
}

void EventFeed::drop_asks() {
  for (auto& [n, req] : asks) {
    finish_json_request(req, "[]", 200);
    g_object_unref(req);
  }
  asks.clear();
}

}  // namespace marnox::web::gtk
