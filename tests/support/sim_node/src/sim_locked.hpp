#pragma once
// A domain's field read or set under its mutex: the test thread's getters and knobs, while the
// links' threads answer requests under the same mutex.
#include <mutex>
#include <utility>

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

}  // namespace marnox::testsupport::sim
