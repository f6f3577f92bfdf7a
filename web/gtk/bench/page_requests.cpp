// The benchmark's other ways of delivering events: the page fetching its pieces, and one
// script per run. Main thread.
#include "page_requests.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

#include <cstdlib>

#include "../gtk_framework.hpp"
#include "../handover.hpp"
#include "../scheme_reply.hpp"

namespace marnox::web::gtk {

void PageRequests::reset() {
  served.clear();
  drop_asks();
  next = 0;
  pulling = false;
}

void PageRequests::take_request(EventFeed& feed, WebKitURISchemeRequest* req, std::uint64_t number,
                                std::uint64_t taken) {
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
  answer(feed);
}

void PageRequests::answer(EventFeed& feed) {
  while (!feed.waiting.empty() && !asks.empty() && asks.begin()->first == next) {
    WebKitURISchemeRequest* req = asks.begin()->second;
    asks.erase(asks.begin());
    EventFeed::Piece piece = feed.take();
    ++g_stats.page_hand_offs;
    served.push_back(Served{next++, std::move(piece.runs)});
    finish_json_request(req, std::move(piece.body), 200);
    g_object_unref(req);
  }
}

void PageRequests::drop_asks() {
  for (auto& [n, req] : asks) {
    finish_json_request(req, "[]", 200);
    g_object_unref(req);
  }
  asks.clear();
}

EventWay event_way_from_environment() {
  const char* how = std::getenv("MARNOX_PAGE_EVENTS");
  return how ? event_way_named(how) : EventWay{};
}

// A call with every event as a JSON literal (names and payloads are our own JSON), so the
// page parses each payload once, as script.
void deliver_by_script(WinCtx* w, const std::vector<const EventBatch*>& batches, std::shared_ptr<void> done) {
  ++g_stats.page_hand_offs;
  std::size_t bytes = 64;
  for (const auto* b : batches) bytes += b->bytes() + 8 * b->size();
  std::string script;
  script.reserve(bytes);
  script.append("window.__marnoxEvents&&window.__marnoxEvents([");
  bool first = true;
  for (const auto* b : batches)
    for (std::size_t i = 0; i < b->size(); ++i) {
      const auto ev = (*b)[i];
      if (!first) script.push_back(',');
      first = false;
      // Valid event names need no escaping.
      script.append("[\"").append(ev.name).append("\",");
      // In a literal, a "__proto__" key would set the object's prototype instead of
      // making a member: such payloads go through JSON.parse.
      if (ev.payload.find("\"__proto__\"") == std::string_view::npos)
        script.append(ev.payload);
      else
        script.append("JSON.parse(")
            .append(boost::json::serialize(boost::json::string_view(ev.payload.data(), ev.payload.size())))
            .append(")");
      script.push_back(']');
    }
  script.append("])");
  // The run counts as waiting until the page has run the script.
  using Run = std::shared_ptr<void>;
  webkit_web_view_evaluate_javascript(
      w->view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
      // Main thread.
      [](GObject* view, GAsyncResult* res, gpointer p) {
        const auto run = Handover<Run>::take(p);
        GError* err = nullptr;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err))
          g_object_unref(v);
        g_clear_error(&err);
      },
      Handover<Run>::give(std::move(done)));
}

}  // namespace marnox::web::gtk
