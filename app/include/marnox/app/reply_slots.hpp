#pragma once
// Where a request waits for the node's answer. The wire carries no request id for most
// answers, so each kind of request has a slot of its own: one waiter (SingleSlot) or one
// per request or session id (KeyedSlots). The domains keep their slots in their own rooms
// (AppState::room) and reach the link through ws::exchange.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "marnox/app/async.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app {

// Why waiting on a reply slot ended without an answer.
struct SlotFailure {
  enum class Kind { SendFailed, Closed, TimedOut };
  Kind kind;
  std::string text;  // the send's error text, when SendFailed

  // What a request answers with: the send's own error, or the request's texts for a
  // waiter closed under it (a newer request took its place) and for a wait that ran out.
  std::string say(std::string_view closed, std::string_view timed_out) && {
    switch (kind) {
      case Kind::SendFailed:
        return std::move(text);
      case Kind::Closed:
        return std::string(closed);
      case Kind::TimedOut:
        break;
    }
    return std::string(timed_out);
  }
};

// A request's send as a slot calls it once the slot is taken: a reference to the caller's
// callable, not a copy. The callable is named in the caller's frame, which awaits the
// exchange, so it outlives every call; no function object is built for it (an allocation
// per request once its captures outgrow std::function's own room).
class SendRef {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cv_t<F>, SendRef>)
  SendRef(F& send) : call_(&call<F>), send_(const_cast<void*>(static_cast<const void*>(std::addressof(send)))) {}
  Task<Status<>> operator()() const { return call_(send_); }

 private:
  template <class F>
  static Task<Status<>> call(void* send) {
    return (*static_cast<F*>(send))();
  }
  Task<Status<>> (*call_)(void*);
  void* send_;
};

namespace detail {
// A single slot's parked sender and what it waits for, whatever its value type: the work of
// every SingleSlot, which adds only the value's type around it.
class SingleSlotCore {
 public:
  SingleSlotCore();
  ~SingleSlotCore();
  // Parks `tx` (replacing and thereby closing any older sender, after the lock is let go).
  Task<void> park(ErasedSender tx, std::optional<std::string> key);
  // Parks `tx`, sends, waits with `timeout` on `rx` (the place `tx` feeds); none when the
  // value is in its place. A request that gives up takes back its own sender only.
  Task<std::optional<SlotFailure>> exchange(ErasedSender tx, std::shared_ptr<OneShotCore> rx, SendRef send,
                                            std::chrono::steady_clock::duration timeout,
                                            std::optional<std::string> key);
  // The parked sender, taken out of the slot (none when nobody waits).
  Task<ErasedSender> take();
  // The same, unless the waiter waits for another key than `key`; it stays parked then.
  Task<ErasedSender> take_keyed(const std::string& key);
  Task<bool> has_waiter();
  Task<void> withdraw(const OneShotCore* rx);

 private:
  struct Parked {
    ErasedSender tx;
    std::optional<std::string> key;
  };
  MutexCell<Parked> sender_;
};
}  // namespace detail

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
    auto parking = core_.park(std::move(tx).erase(), std::move(key));
    co_await std::move(parking);
    co_return std::move(rx);
  }
  // Park, send, wait with `timeout`. No lock is held while the request is sent or waits,
  // so a later request of the same kind is never held back by this one. A request that
  // gives up (its send failed, its wait ran out) takes back its own sender only. `send` is
  // a named callable of the caller's (SendRef), called once the slot is taken.
  Task<Expected<R, SlotFailure>> exchange(SendRef send, std::chrono::steady_clock::duration timeout,
                                          std::optional<std::string> key = std::nullopt) {
    auto s = std::make_shared<detail::OneShotState<R>>(co_await asio::this_coro::executor);
    OneShotReceiver<R> rx(s);  // closes the channel when the exchange ends, as a waiter does
    auto run = core_.exchange(detail::ErasedSender(s), s, std::move(send), timeout, std::move(key));
    auto failed = co_await std::move(run);
    if (failed) co_return unexpected(std::move(*failed));
    Expected<R, SlotFailure> out(std::move(*s->value));
    s->value.reset();
    co_return std::move(out);
  }
  // Completer side: false when nobody waits (the value is dropped).
  Task<bool> complete(R value) {
    auto taking = core_.take();
    auto taken = co_await std::move(taking);
    OneShotSender<R> tx(std::move(taken));
    co_return tx && tx.send(std::move(value));
  }
  // Completes the waiter only when it waits for `key` (or named nothing); otherwise the
  // waiter stays parked and false is returned.
  Task<bool> complete_keyed(const std::string& key, R value) {
    auto taking = core_.take_keyed(key);
    auto taken = co_await std::move(taking);
    OneShotSender<R> tx(std::move(taken));
    co_return tx && tx.send(std::move(value));
  }
  Task<bool> has_waiter() { return core_.has_waiter(); }
  // A waiter that gives up (its send failed, its wait ran out) takes back its own sender
  // only: one parked after it stays.
  Task<void> withdraw(const OneShotReceiver<R>& rx) { return core_.withdraw(rx.place()); }

 private:
  detail::SingleSlotCore core_;
};

// Reply slots keyed by request or session id.
template <class K, class R>
class KeyedSlots {
 public:
  // Park under `key`, send, wait with `timeout`: SingleSlot::exchange for one key. The same
  // g++ 12 caution holds for `send`.
  Task<Expected<R, SlotFailure>> exchange(K key, SendRef send, std::chrono::steady_clock::duration timeout) {
    auto rx = co_await park(key);
    auto sending = send();
    auto sent = co_await std::move(sending);
    if (!sent) {
      co_await withdraw(key, rx);
      co_return unexpected(SlotFailure{SlotFailure::Kind::SendFailed, sent.error()});
    }
    auto r = co_await rx.recv(timeout);
    if (!r) {
      if (r.error() == RecvError::Closed) co_return unexpected(SlotFailure{SlotFailure::Kind::Closed, {}});
      co_await withdraw(key, rx);
      co_return unexpected(SlotFailure{SlotFailure::Kind::TimedOut, {}});
    }
    co_return std::move(*r);
  }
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

}  // namespace marnox::app
