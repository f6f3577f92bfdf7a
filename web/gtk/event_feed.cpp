// The pieces of events for one page. Main thread.
#include "event_feed.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

#include "bridge_scripts.hpp"

namespace marnox::web::gtk {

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
}

}  // namespace marnox::web::gtk
