#pragma once
// What every collection a simulated domain keeps by id does to it: a view of the domain's
// list (held under the domain's own mutex, in the order the node lists it) that finds,
// saves and removes a record by its id. A record's id is its `id` member, or what the
// store's `IdOf` reads from it.
#include <algorithm>
#include <vector>

namespace marnox::testsupport::sim {

struct IdMember {
  template <class T>
  const auto& operator()(const T& x) const {
    return x.id;
  }
};

template <class T, class IdOf = IdMember>
class SimStore {
 public:
  explicit SimStore(std::vector<T>& items, IdOf id_of = {}) : items_(items), id_of_(id_of) {}

  template <class Id>
  T* find(const Id& id) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const T& x) { return id_of_(x) == id; });
    return it == items_.end() ? nullptr : &*it;
  }
  // Replaces the record with its id in its place, or adds it after the others.
  void upsert(T r) {
    if (T* old = find(id_of_(r))) *old = std::move(r);
    else items_.push_back(std::move(r));
  }
  // Removes the record with its id and adds this one after the others: a domain whose node
  // lists what it saved last, last.
  void replace_last(T r) {
    erase(id_of_(r));
    items_.push_back(std::move(r));
  }
  // False when the store held no record with this id.
  template <class Id>
  bool erase(const Id& id) {
    return std::erase_if(items_, [&](const T& x) { return id_of_(x) == id; }) > 0;
  }

 private:
  std::vector<T>& items_;
  IdOf id_of_;
};

template <class T, class IdOf = IdMember>
SimStore<T, IdOf> store(std::vector<T>& items, IdOf id_of = {}) {
  return SimStore<T, IdOf>(items, id_of);
}

}  // namespace marnox::testsupport::sim
