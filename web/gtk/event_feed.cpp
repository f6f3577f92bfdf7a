// The pieces of events for one page. Main thread.
#include "event_feed.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

#include "bridge_scripts.hpp"

namespace marnox::web::gtk {

namespace {
constexpr std::string_view kCallOpening = "window.__marnoxEvents([", kCallClosing = "])";

// True when `json` may have a member named "__proto__": written as it is, or with any of
// its characters as an escape, which a script's literal reads as the same key.
bool may_name_proto(std::string_view json) {
  if (json.find("\"__proto__\"") != std::string_view::npos) return true;
  for (auto at = json.find("\\u"); at != std::string_view::npos && at + 6 <= json.size(); at = json.find("\\u", at + 2)) {
    char code[4];
    for (int i = 0; i < 4; ++i) {
      const char c = json[at + 2 + i];
      code[i] = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (std::string_view of : {"005f", "0070", "0072", "006f", "0074"})  // _ p r o t
      if (std::string_view(code, 4) == of) return true;
  }
  return false;
}
}  // namespace

void EventFeed::add(const std::vector<const EventBatch*>& batches, const std::shared_ptr<void>& done, Shape shape) {
  const std::string_view opening = shape.script ? kCallOpening : "[";
  // Cut where a piece's array (its bracket and pairs) reaches kPieceBytes.
  const std::size_t cut = kPieceBytes + opening.size() - 1;
  for (const auto* b : batches)
    for (std::size_t i = 0; i < b->size(); ++i) {
      const auto ev = (*b)[i];
      if (waiting.empty() || waiting.back().body.size() >= cut) {
        waiting.emplace_back();
        Piece& fresh = waiting.back();
        fresh.script = shape.script;
        if (!spares.empty()) {
          fresh.body = std::move(spares.back());
          spares.pop_back();
        }
        fresh.body.reserve(cut + 8192);
        fresh.body.append(opening);
      }
      Piece& p = waiting.back();
      if (p.runs.empty() || p.runs.back() != done) p.runs.push_back(done);
      // Both openings end with the array's bracket; a pair ends with its own.
      if (p.body.back() != '[') p.body.push_back(',');
      // Valid event names need no escaping.
      p.body.append("[\"").append(ev.name).append("\",");
      if (ev.form == EventBatch::Form::Page) {
        p.body.append(ev.payload);
      } else {
        std::string quoted;
        std::string_view text = ev.payload;
        if (shape.script && may_name_proto(text)) {
          quoted = "JSON.parse(" + boost::json::serialize(boost::json::string_view(text.data(), text.size())) + ")";
          text = quoted;
        }
        if (shape.ascii) append_ascii(p.body, text);
        else p.body.append(text);
      }
      p.body.push_back(']');
    }
}

EventFeed::Piece EventFeed::take() {
  Piece piece = std::move(waiting.front());
  waiting.pop_front();
  piece.body.append(piece.script ? kCallClosing : "]");
  return piece;
}

}  // namespace marnox::web::gtk
