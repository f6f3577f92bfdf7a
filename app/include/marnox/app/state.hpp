#pragma once
// The one shared application state: the active node link, the saved profiles, the
// node's session list, the reply slots on which commands wait for a node's answer, the
// detached-window registry and the counters that decide whether an ending link is still
// the current one.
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
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "marnox/app/async.hpp"
#include "marnox/app/priority_sink.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/app/windows_types.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/expected.hpp"
#include "marnox/web/event_batch.hpp"

namespace marnox::app {

inline constexpr const char* kNotConnected = "not connected to daemon";

enum class ConnectRoute { Plain, Tls, Tunnel };
MARNOX_UNIT_ENUM(ConnectRoute, "ConnectRoute", unit(ConnectRoute::Plain, "plain", "Plain"),
                 unit(ConnectRoute::Tls, "tls", "Tls"), unit(ConnectRoute::Tunnel, "tunnel", "Tunnel"));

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

// One chunk of a remote file or report attachment.
struct FsChunkReply {
  std::vector<std::uint8_t> data;
  std::uint64_t offset = 0;
  std::uint64_t total_size = 0;
  bool eof = false;
};

// Why waiting on a reply slot ended without an answer.
struct SlotFailure {
  enum class Kind { SendFailed, Closed, TimedOut };
  Kind kind;
  std::string text;  // the send's error text, when SendFailed
};

// A single reply slot: at most one request waits in it. The wire carries no request id,
// so an answer completes whichever request waits when it arrives. A newer request takes
// the slot at once and is sent at once; the one it displaced ends at once, its channel
// closed. A request may name what its answer must name (`key`); complete_keyed() then
// completes it only with a matching answer, and complete() with any.
template <class R>
class SingleSlot {
 public:
  // Parks a sender (replacing and thereby closing any older one); the raw contract.
  Task<OneShotReceiver<R>> park(std::optional<std::string> key = std::nullopt) {
    auto [tx, rx] = make_oneshot<R>(co_await asio::this_coro::executor);
    OneShotSender<R> displaced;  // closed after the lock is let go
    {
      auto slot = co_await sender_.lock();
      displaced = std::exchange(slot->tx, std::move(tx));
      slot->key = std::move(key);
    }
    co_return std::move(rx);
  }
  // Park, send, wait with `timeout`. No lock is held while the request is sent or waits,
  // so a later request of the same kind is never held back by this one. A request that
  // gives up (its send failed, its wait ran out) takes back its own sender only. Pass
  // `send` as a named std::function; g++ 12 destroys a lambda temporary bound here twice.
  Task<Expected<R, SlotFailure>> exchange(std::function<Task<Status<>>()> send,
                                          std::chrono::steady_clock::duration timeout,
                                          std::optional<std::string> key = std::nullopt) {
    auto rx = co_await park(std::move(key));
    auto sent = co_await send();
    if (!sent) {
      co_await withdraw(rx);
      co_return unexpected(SlotFailure{SlotFailure::Kind::SendFailed, sent.error()});
    }
    auto r = co_await rx.recv(timeout);
    if (!r) {
      if (r.error() == RecvError::Closed) co_return unexpected(SlotFailure{SlotFailure::Kind::Closed, {}});
      co_await withdraw(rx);
      co_return unexpected(SlotFailure{SlotFailure::Kind::TimedOut, {}});
    }
    co_return std::move(*r);
  }
  // Completer side: false when nobody waits (the value is dropped).
  Task<bool> complete(R value) {
    auto tx = co_await take();
    co_return tx && tx.send(std::move(value));
  }
  // Completes the waiter only when it waits for `key` (or named nothing); otherwise the
  // waiter stays parked and false is returned.
  Task<bool> complete_keyed(const std::string& key, R value) {
    OneShotSender<R> tx;
    {
      auto slot = co_await sender_.lock();
      if (slot->key && *slot->key != key) co_return false;
      tx = std::move(slot->tx);
      slot->key.reset();
    }
    co_return tx && tx.send(std::move(value));
  }
  Task<bool> has_waiter() {
    auto slot = co_await sender_.lock();
    co_return static_cast<bool>(slot->tx);
  }
  // A waiter that gives up (its send failed, its wait ran out) takes back its own sender
  // only: one parked after it stays.
  Task<void> withdraw(const OneShotReceiver<R>& rx) {
    OneShotSender<R> mine;  // closed after the lock is let go
    {
      auto slot = co_await sender_.lock();
      if (slot->tx.feeds(rx)) {
        mine = std::move(slot->tx);
        slot->key.reset();
      }
    }
  }

 private:
  struct Parked {
    OneShotSender<R> tx;
    std::optional<std::string> key;
  };
  Task<OneShotSender<R>> take() {
    auto slot = co_await sender_.lock();
    slot->key.reset();
    co_return std::move(slot->tx);
  }
  MutexCell<Parked> sender_;
};

// Reply slots keyed by request or session id.
template <class K, class R>
class KeyedSlots {
 public:
  Task<OneShotReceiver<R>> park(K key) {
    auto [tx, rx] = make_oneshot<R>(co_await asio::this_coro::executor);
    auto map = co_await map_.lock();
    (*map)[key] = std::move(tx);  // an older sender for the key is dropped: its waiter sees closed
    co_return std::move(rx);
  }
  Task<bool> complete(const K& key, R value) {
    OneShotSender<R> tx;
    {
      auto map = co_await map_.lock();
      auto it = map->find(key);
      if (it == map->end()) co_return false;
      tx = std::move(it->second);
      map->erase(it);
    }
    co_return tx.send(std::move(value));
  }
  Task<void> remove(const K& key) {
    auto map = co_await map_.lock();
    map->erase(key);
  }
  // Removes the key's entry only while it still feeds `rx`: a waiter parked for the same
  // key since then stays.
  Task<void> withdraw(const K& key, const OneShotReceiver<R>& rx) {
    auto map = co_await map_.lock();
    if (auto it = map->find(key); it != map->end() && it->second.feeds(rx)) map->erase(it);
  }
  // Under one hold of the lock: lists the keys, lets `choose` pick some of them (it runs
  // under the lock, so it must not block or suspend), and for each picked key removes the
  // entry and sends its waiter a copy of `value` (sending never waits). A waiter parked
  // meanwhile waits for the lock, so it comes after and is not picked. Returns the keys
  // whose waiters it completed.
  template <class Choose>
  Task<std::vector<K>> complete_chosen(Choose choose, const R& value) {
    auto map = co_await map_.lock();
    std::vector<K> listed;
    for (auto& [k, _] : *map) listed.push_back(k);
    std::vector<K> done;
    for (const auto& k : choose(std::as_const(listed))) {
      auto it = map->find(k);
      if (it == map->end()) continue;
      OneShotSender<R> tx = std::move(it->second);
      map->erase(it);
      if (tx.send(R(value))) done.push_back(k);
    }
    co_return done;
  }
  Task<std::vector<K>> keys() {
    auto map = co_await map_.lock();
    std::vector<K> out;
    for (auto& [k, _] : *map) out.push_back(k);
    co_return out;
  }

 private:
  MutexCell<std::map<K, OneShotSender<R>>> map_;
};

// An attempt's install lost to a newer attempt or a disconnect.
struct Superseded {
  std::optional<std::string> close_text;
};

// Emits one event to every window: name and payload as JSON text. Any thread.
using EventSink = std::function<void(std::string_view name, std::string json_text)>;

// Where the readers of node links hand their own events, a batch at a time, and the backlog
// of undelivered events they stop reading at. Any thread.
struct EventBatchSink {
  std::function<void(web::EventBatch)> post;
  std::shared_ptr<web::EventBacklog> backlog;
};

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  // Loads the saved profiles; cannot fail.
  static std::shared_ptr<AppState> create();

  RwCell<std::optional<ActiveConnection>> active_connection;
  RwCell<std::vector<ConnectionProfile>> profile_list;
  // Each cached session as the JSON value its record writes.
  RwCell<std::vector<boost::json::value>> session_cache;
  RwCell<std::set<protocol::Uuid>> attached_sessions;
  SingleSlot<Expected<std::string>> pending_session_create;
  SingleSlot<Status<>> pending_project_create;
  SingleSlot<Status<>> pending_project_update;
  SingleSlot<Status<>> pending_project_delete;
  KeyedSlots<protocol::Uuid, Status<>> pending_kills;
  SingleSlot<std::vector<std::string>> pending_local_addresses;
  // The pairing-secret answer as the JSON text of the command's reply, or the node's error.
  SingleSlot<Expected<std::string>> pending_pairing_secret;
  KeyedSlots<std::string, Expected<std::string>> pending_session_file_saves;
  KeyedSlots<std::string, Expected<FsChunkReply>> pending_chunks;
  MutexCell<std::set<protocol::Uuid>> pending_frontend_diagnostics;
  RwCell<std::optional<std::string>> active_connection_id;
  DetachedWindowRegistry detached_windows;
  MutexCell<std::optional<std::pair<std::uint64_t, std::string>>> last_disconnect;

  std::atomic<std::uint64_t> connection_generation{0};
  std::atomic<std::int64_t> last_pong_ms{0};
  std::atomic<bool> connection_stale{false};

  // A new shared reference to the link's writer, or "not connected to daemon".
  Task<Expected<std::shared_ptr<ws::PrioritySink>>> sink();
  // Queues one encoded client message on the normal lane. Success means queued.
  Task<Status<>> send_json(std::string json_text);
  template <class M>
  Task<Status<>> send(const M& message) {
    co_return co_await send_json(protocol::to_json(message));
  }

  // Takes the link out and aborts its tasks; touches nothing else.
  Task<void> clear_connection();
  // Puts the link in place if no newer attempt or disconnect happened meanwhile, and then
  // records the node's connection id for it (under the same lock, so a losing attempt
  // never overwrites it). Otherwise aborts the new link.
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

 private:
  AppState() = default;
  mutable std::mutex sink_mutex_;
  EventSink event_sink_;
  EventBatchSink batch_sink_;
};

}  // namespace marnox::app
