#pragma once
// The one shared application state: the active node link, the saved profiles, the
// node's session list, the detached-window registry, the counters that decide whether an
// ending link is still the current one, and a room for each domain's own state (its reply
// slots). Commands and routes reach the link through ws::Link (link.hpp), never here.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "marnox/app/cells.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/app/windows_types.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/web/event_batch.hpp"

// Declared, not included: only the units that read or write the session list need its
// records (sessions.hpp), and the state's constructor and destructor are defined in one.
namespace marnox::protocol {
struct SessionInfo;
}

namespace marnox::app {

namespace ws {
class PrioritySink;
}

inline constexpr const char* kNotConnected = "not connected to daemon";

enum class ConnectRoute { Plain, Tls, Tunnel };
MARNOX_UNIT_ENUM(ConnectRoute, "ConnectRoute", unit<ConnectRoute::Plain>(),
                 unit<ConnectRoute::Tls>(), unit<ConnectRoute::Tunnel>());

struct ActiveConnection {
  std::shared_ptr<ws::PrioritySink> sink;
  TaskHandle reader_task;
  TaskHandle ping_task;
  TaskHandle writer_task;
  std::string address;
  std::string token;
  std::optional<std::string> identity;
  std::optional<std::string> cluster_token;
  std::optional<std::string> profile_name;
  std::optional<std::string> daemon_version;
  std::optional<std::string> daemon_platform;
  std::uint64_t generation = 0;
  ConnectRoute route = ConnectRoute::Plain;

  // Requests cancellation of the three tasks; does not wait.
  void abort() const {
    reader_task.abort();
    ping_task.abort();
    writer_task.abort();
  }
};

// An attempt's install lost to a newer attempt or a disconnect.
struct Superseded {
  std::optional<std::string> close_text;
};

// Emits one event to every window: name and payload as JSON text. Any thread.
using EventSink = std::function<void(std::string_view name, std::string json_text)>;

// Where the readers of node links hand their own events, a batch at a time, the backlog of
// undelivered events they stop reading at, and the form they write their output in (the
// framework's event_form()). Any thread.
struct EventBatchSink {
  std::function<void(web::EventBatch)> post;
  std::shared_ptr<web::EventBacklog> backlog;
  web::EventBatch::Form form = web::EventBatch::Form::Json;
};

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  // Loads the saved profiles; cannot fail.
  static std::shared_ptr<AppState> create();
  ~AppState();

  // The current link, none when not connected. Any thread, without waiting: a send reads it
  // once and holds what it read, a link that a newer one may replace meanwhile.
  std::shared_ptr<const ActiveConnection> active_connection() const;
  // The node's connection id, recorded with the install of the link that reported it (kept
  // after that link ends). Any thread.
  std::optional<std::string> active_connection_id() const;
  // The close text of a link that ended before its install, for that attempt. Any thread.
  std::optional<std::pair<std::uint64_t, std::string>> last_disconnect() const;

  RwCell<std::vector<ConnectionProfile>> profile_list;
  // The node's sessions as decoded; written as JSON only when a window asks for them, so a
  // large list costs its records and not a tree per record besides.
  RwCell<std::vector<protocol::SessionInfo>> session_cache;
  RwCell<std::set<protocol::Uuid>> attached_sessions;
  DetachedWindowRegistry detached_windows;

  std::atomic<std::uint64_t> connection_generation{0};
  std::atomic<std::int64_t> last_pong_ms{0};
  std::atomic<bool> connection_stale{false};

  // The three changes of the current link, each whole under one lock that no await ever
  // holds. Any thread.
  // Takes the link out and aborts its tasks; touches nothing else.
  Task<void> clear_connection();
  // Puts the link in place if no newer attempt or disconnect happened meanwhile, and then
  // records the node's connection id for it (in the same step, so a losing attempt never
  // overwrites it). Otherwise aborts the new link.
  Task<Expected<Unit, Superseded>> install_connection(ActiveConnection conn,
                                                      std::optional<std::string> connection_id);
  // Run by a link's reader when its socket ends: true when it took the current link out.
  Task<bool> clear_connection_if_current(std::uint64_t generation, std::string close_text);
  // A connect attempt's generation / a disconnect.
  std::uint64_t next_generation() { return connection_generation.fetch_add(1) + 1; }

  // Event broadcast (set once at start-up); emits are dropped until it is set.
  void set_event_sink(EventSink sink);
  void emit_json(std::string_view name, std::string json_text) const;
  // Set once at start-up with the event sink; empty until then (readers then emit their
  // events one at a time through their emitter).
  void set_event_batch_sink(EventBatchSink sink);
  EventBatchSink event_batch_sink() const;

  // The state a domain keeps for the life of the client (its reply slots, ...), without
  // this class knowing the domain: one T per AppState, made on first use. It is the
  // domain's to change even through a const state. Any thread.
  template <class T>
  T& room() const {
    return *static_cast<T*>(room_of(typeid(T), +[]() -> std::shared_ptr<void> { return std::make_shared<T>(); }));
  }

 private:
  AppState();
  // What the link's lock keeps together: the link's generation checks, the connection id
  // and the last close text. The link itself is also read without the lock.
  mutable std::mutex link_mutex_;
  std::atomic<std::shared_ptr<const ActiveConnection>> link_;
  std::optional<std::string> connection_id_;
  std::optional<std::pair<std::uint64_t, std::string>> last_disconnect_;
  void* room_of(const std::type_info& type, std::shared_ptr<void> (*make)()) const;
  mutable std::mutex rooms_mutex_;
  mutable std::vector<std::pair<std::type_index, std::shared_ptr<void>>> rooms_;
  mutable std::mutex sink_mutex_;
  EventSink event_sink_;
  EventBatchSink batch_sink_;
};

}  // namespace marnox::app
