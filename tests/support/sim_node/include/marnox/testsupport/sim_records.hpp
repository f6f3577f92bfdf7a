#pragma once
// The records a simulated domain keeps: by id, in creation order as the node lists them, each
// with a list of entries (a chat's transcript, a team's messages). One mutex guards them and
// whatever else the domain keeps beside them, so an answer that reads and writes several things
// takes it once, through `lock()`; the guard it returns is the only way to the records unlocked.
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

// The list a map holds under `key`, or an empty one.
template <class Map, class Key>
typename Map::mapped_type listed(const Map& m, const Key& key) {
  auto it = m.find(key);
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

template <class Record, class Entry>
class SimRecords {
 public:
  // The records while the lock is held. Never keep one across a wait: it holds the domain's
  // mutex for as long as it lives.
  class Guard {
   public:
    explicit Guard(SimRecords& s) : s_(s), lk_(s.mu_) {}

    Record* find(const protocol::Uuid& id) { return sim::store(s_.records_).find(id); }
    const std::vector<Record>& all() const { return s_.records_; }
    // Adds the record after the others, or replaces the one with its id in its place.
    void put(Record r) { sim::store(s_.records_).upsert(std::move(r)); }
    // Removes the record with its entries.
    void erase(const protocol::Uuid& id) {
      sim::store(s_.records_).erase(id);
      s_.entries_.erase(id);
    }
    std::vector<Entry>& entries(const protocol::Uuid& id) { return s_.entries_[id]; }
    // A copy of the record, or one that carries only its id when the node holds none: what an
    // unasked message about a record says when the test names one that is gone.
    Record copy_or_bare(const protocol::Uuid& id) {
      if (auto* r = find(id)) return *r;
      Record bare{};
      bare.id = id;
      return bare;
    }

   private:
    SimRecords& s_;
    std::lock_guard<std::mutex> lk_;
  };

  Guard lock() { return Guard(*this); }

  // ---- each under the lock, for callers that want one thing ----------------------------------
  std::vector<Record> list() { return lock().all(); }
  std::optional<Record> get(const protocol::Uuid& id) {
    auto g = lock();
    if (auto* r = g.find(id)) return *r;
    return std::nullopt;
  }
  std::vector<Entry> entries_of(const protocol::Uuid& id) {
    auto g = lock();
    return listed(entries_, id);
  }
  void add(Record r) { lock().put(std::move(r)); }

 private:
  std::mutex mu_;
  std::vector<Record> records_;
  std::map<protocol::Uuid, std::vector<Entry>> entries_;
};

}  // namespace marnox::testsupport
