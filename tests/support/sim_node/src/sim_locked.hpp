#pragma once
// A domain's field read or set under its mutex: the test thread's getters and knobs, while the
// links' threads answer requests under the same mutex.
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport::sim {

template <class T>
T locked_copy(std::mutex& mu, const T& field) {
  std::lock_guard lk(mu);
  return field;
}
template <class T, class V>
void locked_set(std::mutex& mu, T& field, V&& value) {
  std::lock_guard lk(mu);
  field = std::forward<V>(value);
}

// A keyed collection's save, removal and look-up by an answer that does nothing else under
// the mutex.
template <class T>
void locked_upsert(std::mutex& mu, std::vector<T>& items, T r) {
  std::lock_guard lk(mu);
  store(items).upsert(std::move(r));
}
template <class T, class Id>
bool locked_erase(std::mutex& mu, std::vector<T>& items, const Id& id) {
  std::lock_guard lk(mu);
  return store(items).erase(id);
}
template <class T, class Id>
std::optional<T> locked_find(std::mutex& mu, std::vector<T>& items, const Id& id) {
  std::lock_guard lk(mu);
  if (const T* x = store(items).find(id)) return *x;
  return std::nullopt;
}

}  // namespace marnox::testsupport::sim
