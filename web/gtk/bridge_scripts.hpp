#pragma once
#include <charconv>
#include <string>
#include <string_view>

#include "marnox/base/utf8.hpp"

// The two scripts every page of ours gets, top frame only, before its own scripts run.
//
// kPageClient runs in the page's own world and offers window.__MARNOX__ (invoke, listen,
// listenAll). It holds no privilege: it only posts messages to its own window. Its events
// arrive as calls of window.__marnoxEvents([[name, payload], ...]) (or, with the fetching
// way that only the page benchmark measures, it fetches them from our own scheme,
// kEventsPath, as JSON text). Either way they are data and need no privilege.
//
// kBridge runs in a private script world, the only world where the native message
// handler exists. It accepts requests only from its own window (not from frames), forwards
// them to the native side, relays the answers back, and hands web links to the opener.
namespace marnox::web::gtk {

inline constexpr const char* kBridgeWorld = "marnox";
inline constexpr const char* kHandlerName = "marnox";

// How events reach a page: as scripts, one per piece, each a plain call of the page's
// delivery, `asks` scripts out at a time, with characters outside ASCII written as escapes
// (`ascii`); or the page fetches the pieces from our scheme, `asks` requests out at a
// time, parsing each with Response.json() (or Response.text() and one JSON.parse); or the
// former way, one script per run of events.
struct EventWay {
  enum Kind { Fetch, Script, Call } kind = Call;
  int asks = 2;
  bool as_text = false;
  bool ascii = true;
};
// The most requests for events a page may keep out at a time.
inline constexpr int kMostAsks = 8;

// The benchmark's switch: "fetch" (one request at a time), "fetch:<asks>",
// "fetch:<asks>:text", "call" (the way in use), "call:<out>", "call:<out>:utf8" (the text as
// it is) or "script"; the default for anything else.
inline EventWay event_way_named(std::string_view name) {
  EventWay w;
  if (name == "script") {
    w.kind = EventWay::Script;
    return w;
  }
  if (name.starts_with("fetch")) {
    w.kind = EventWay::Fetch;
    w.asks = 1;
    name.remove_prefix(5);
  } else if (name.starts_with("call")) {
    name.remove_prefix(4);
  } else {
    return w;
  }
  if (name.starts_with(":")) {
    name.remove_prefix(1);
    int n = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec == std::errc() && n >= 1 && n <= kMostAsks) w.asks = n;
    name.remove_prefix(std::size_t(end - name.data()));
  }
  w.as_text = w.kind == EventWay::Fetch && name == ":text";
  w.ascii = w.kind == EventWay::Call && name != ":utf8";
  return w;
}

// Appends `json` with every character outside ASCII written as an escape of JSON (such
// characters stand only inside strings): the same values, and text that WebKit keeps as one byte a
// character on its way to the page instead of converting it to two. A byte that is no
// part of UTF-8 becomes U+FFFD, as a conversion would make it.
inline void append_ascii(std::string& out, std::string_view json) {
  const auto escaped = [&out](char32_t c) {
    char e[base::utf8::kMostEscapeBytes];
    out.append(e, static_cast<std::size_t>(base::utf8::write_utf16_escapes(e, c) - e));
  };
  while (!json.empty()) {
    std::size_t run = 0;
    while (run < json.size() && static_cast<unsigned char>(json[run]) < 0x80) ++run;
    out.append(json.data(), run);
    json.remove_prefix(run);
    if (json.empty()) break;
    const auto scalar = base::utf8::decode_first(json);
    escaped(scalar ? scalar->value : 0xFFFD);
    json.remove_prefix(scalar ? scalar->length : 1);
  }
}

// Where a page fetches its events (a POST, on our own scheme and origin).
inline constexpr const char* kEventsPath = "/__marnox/events";

inline constexpr const char* kPageClient = R"JS((() => {
  if (window.__MARNOX__) return;
  let next = 1;
  const pending = new Map();
  const listeners = new Map();
  const anyListeners = new Set();
  window.addEventListener("message", (e) => {
    if (e.source !== window || typeof e.data !== "string" || !e.data.startsWith("{\"t\":\"marnox:")) return;
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (m.t === "marnox:reply") {
      const p = pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      if (m.ok) p.resolve(m.value); else p.reject(m.error);
    }
  });
  // Events come as one call per run, each payload already a value.
  function deliver(list) {
    if (!Array.isArray(list)) return;
    for (const [name, payload] of list) {
      for (const cb of [...(listeners.get(name) || [])]) {
        try { cb(payload, name); } catch (err) { console.error(err); }
      }
      for (const cb of [...anyListeners]) {
        try { cb(name, payload); } catch (err) { console.error(err); }
      }
    }
  }
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = next++;
      pending.set(id, { resolve, reject });
      const msg = { t: "marnox:invoke", id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        msg.bytes = Array.from(new Uint8Array(args.buffer ? args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength) : args));
      } else {
        msg.argsText = JSON.stringify(args === undefined ? null : args);
      }
      window.postMessage(JSON.stringify(msg), "*");
    });
  }
  function listen(name, cb) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(cb);
    return () => { const s = listeners.get(name); if (s) s.delete(cb); };
  }
  function listenAll(cb) {
    anyListeners.add(cb);
    return () => anyListeners.delete(cb);
  }
  Object.defineProperty(window, "__MARNOX__", {
    value: Object.freeze({ invoke, listen, listenAll }), writable: false, configurable: false,
  });
  Object.defineProperty(window, "__marnoxEvents", { value: deliver, writable: false, configurable: false });
  @EVENTS_PULL@
})();)JS";

#if MARNOX_PAGE_EVENT_WAYS
// With the fetching way, the page asks for its events in numbered pieces, each a JSON
// array of [name, payload] pairs, ASKS requests out at a time, and hands them to the
// listeners in their order. Each request tells the native side how many pieces the page
// has taken: they count as delivered then. A request that failed is made again after a
// pause. This still runs before any script of the page.
inline constexpr const char* kPagePull = R"JS(const KEY = "@EVENTS_KEY@", ASKS = @EVENTS_ASKS@, AS_TEXT = @EVENTS_AS_TEXT@;
  const ORIGIN = "marnox-app://localhost", EVENTS = ORIGIN + "/__marnox/events?k=" + KEY;
  const fetchEvents = window.fetch.bind(window);
  async function pull() {
    let asked = 0, taken = 0;
    const out = [];
    const ask = (n) => fetchEvents(EVENTS + "&n=" + n + "&t=" + taken, { method: "POST", cache: "no-store" })
      .then((r) => (!r.ok ? null : AS_TEXT ? r.text().then((t) => JSON.parse(t)) : r.json()))
      .catch(() => null);
    for (;;) {
      while (out.length < ASKS) out.push(ask(asked++));
      let list = await out.shift();
      while (list === null) {
        await new Promise((r) => setTimeout(r, 100));
        list = await ask(taken);
      }
      deliver(list);
      taken++;
    }
  }
  if (location.href.startsWith(ORIGIN + "/")) pull();)JS";
#endif

// Fills in the one place `mark` holds in the text of a script of ours.
inline void put_mark(std::string& in, std::string_view mark, std::string_view value) {
  in.replace(in.find(mark), mark.size(), value);
}

// kPageClient for the way of delivery: with the fetching way, the loop that fetches with
// the key the native side asks of a request for events.
inline std::string page_client([[maybe_unused]] std::string_view key, [[maybe_unused]] EventWay way) {
  std::string s = kPageClient, pull;
#if MARNOX_PAGE_EVENT_WAYS
  if (way.kind == EventWay::Fetch) {
    pull = kPagePull;
    put_mark(pull, "@EVENTS_KEY@", key);
    put_mark(pull, "@EVENTS_ASKS@", std::to_string(way.asks));
    put_mark(pull, "@EVENTS_AS_TEXT@", way.as_text ? "true" : "false");
  }
#endif
  put_mark(s, "@EVENTS_PULL@", pull);
  return s;
}

inline constexpr const char* kBridge = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.marnox;
  if (!handler) return;
  const post = (obj) => window.postMessage(JSON.stringify(obj), "*");
  // A request is the array [command, the document that sends it (the window may already be
  // on its way to another), the bytes or null, the arguments' JSON text]. The text goes in
  // last and as the page wrote it: the native side takes everything before it from us, so
  // nothing in it can stand for another element, and hands the text on without reading it.
  const call = (cmd, argsText, bytes) => handler.postMessage(
    "[" + JSON.stringify(cmd) + "," + JSON.stringify(location.href) + "," + (bytes ? JSON.stringify(bytes) : "null") + "," + argsText + "]").then(
    (text) => JSON.parse(text),
    (err) => ({ ok: false, error: String((err && err.message) || err) }));
  window.addEventListener("message", (e) => {
    if (e.source !== window || typeof e.data !== "string" || !e.data.startsWith("{\"t\":\"marnox:invoke\"")) return;
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (typeof m.cmd !== "string") return;
    call(m.cmd, typeof m.argsText === "string" ? m.argsText : "null", Array.isArray(m.bytes) ? m.bytes : undefined).then((r) =>
      post(r.ok ? { t: "marnox:reply", id: m.id, ok: true, value: r.value }
                : { t: "marnox:reply", id: m.id, ok: false, error: r.error }));
  });
  // Web, mail and telephone links that would open a new window (or are clicked with Ctrl
  // or Shift) go to the desktop's handler instead of the web view.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!a) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href, document.baseURI); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    call("plugin:opener|open_url", JSON.stringify({ url: url.href }));
  });
})();)JS";

}  // namespace marnox::web::gtk
