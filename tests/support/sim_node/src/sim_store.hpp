#pragma once
// What every collection a simulated domain keeps by id does to it: a view of the domain's
// list (held under the domain's own mutex, in the order the node lists it) that finds,
// saves and removes a record by its id.
#include <algorithm>
#include <vector>

namespace marnox::testsupport::sim {

template <class T>
class SimStore {
 public:
  explicit SimStore(std::vector<T>& items) : items_(items) {}

  template <class Id>
  T* find(const Id& id) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const T& x) { return x.id == id; });
    return it == items_.end() ? nullptr : &*it;
  }
  // Replaces the record with its id in its place, or adds it after the others.
  void upsert(T r) {
    if (T* old = find(r.id)) *old = std::move(r);
    else items_.push_back(std::move(r));
  }
  // Removes the record with its id and adds this one after the others: a domain whose node
  // lists what it saved last, last.
  void replace_last(T r) {
    erase(r.id);
    items_.push_back(std::move(r));
  }
  // False when the store held no record with this id.
  template <class Id>
  bool erase(const Id& id) {
    return std::erase_if(items_, [&](const T& x) { return x.id == id; }) > 0;
  }

 private:
  std::vector<T>& items_;
};

template <class T>
SimStore<T> store(std::vector<T>& items) {
  return SimStore<T>(items);
}

}  // namespace marnox::testsupport::sim
