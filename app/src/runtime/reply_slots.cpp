#include "marnox/app/reply_slots.hpp"

namespace marnox::app::detail {

SingleSlotCore::SingleSlotCore() = default;
SingleSlotCore::~SingleSlotCore() = default;

Task<void> SingleSlotCore::park(ErasedSender tx, std::optional<std::string> key) {
  ErasedSender displaced;  // closed after the lock is let go
  {
    auto slot = co_await sender_.lock();
    displaced = std::exchange(slot->tx, std::move(tx));
    slot->key = std::move(key);
  }
}

Task<std::optional<SlotFailure>> SingleSlotCore::exchange(ErasedSender tx, std::shared_ptr<OneShotCore> rx,
                                                          SendRef send,
                                                          std::chrono::steady_clock::duration timeout,
                                                          std::optional<std::string> key) {
  // The tasks are named before they are awaited: g++ 12 destroys a temporary argument inside
  // a co_await expression twice.
  auto parking = park(std::move(tx), std::move(key));
  co_await std::move(parking);
  auto sending = send();
  auto sent = co_await std::move(sending);
  if (!sent) {
    auto withdrawing = withdraw(rx.get());
    co_await std::move(withdrawing);
    co_return SlotFailure{SlotFailure::Kind::SendFailed, sent.error()};
  }
  auto waiting = OneShotCore::wait(rx, timeout);
  const auto waited = co_await std::move(waiting);
  if (waited == OneShotCore::Waited::Value) co_return std::nullopt;
  if (waited == OneShotCore::Waited::Closed) co_return SlotFailure{SlotFailure::Kind::Closed, {}};
  auto withdrawing = withdraw(rx.get());
  co_await std::move(withdrawing);
  co_return SlotFailure{SlotFailure::Kind::TimedOut, {}};
}

Task<ErasedSender> SingleSlotCore::take() {
  auto slot = co_await sender_.lock();
  slot->key.reset();
  co_return std::move(slot->tx);
}

Task<ErasedSender> SingleSlotCore::take_keyed(const std::string& key) {
  auto slot = co_await sender_.lock();
  if (slot->key && *slot->key != key) co_return ErasedSender{};
  slot->key.reset();
  co_return std::move(slot->tx);
}

Task<bool> SingleSlotCore::has_waiter() {
  auto slot = co_await sender_.lock();
  co_return static_cast<bool>(slot->tx);
}

Task<void> SingleSlotCore::withdraw(const OneShotCore* rx) {
  ErasedSender mine;  // closed after the lock is let go
  {
    auto slot = co_await sender_.lock();
    if (slot->tx.feeds(rx)) {
      mine = std::move(slot->tx);
      slot->key.reset();
    }
  }
}

}  // namespace marnox::app::detail
