// What a writer leaves out of a record (an empty text, list or map, a false flag, an absent
// value) its reader takes back as the same value: a peer that reads what the client writes,
// or the client reading a node's, must never find a member missing that the same record
// requires. Every record the node protocol's messages reach, in its empty form (each member
// its type's default), written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "field_table_list.hpp"
#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/release.hpp"

namespace marnox::protocol {
namespace {

// A record's operations behind plain pointers. The walk reaches several hundred records:
// each compiles these few lines, and the check itself is compiled once.
struct ErasedRecord {
  std::string_view name;
  void* (*make)();
  void (*destroy)(void*);
  bool (*equal)(const void*, const void*);
  detail::WriteFn write;
  detail::ReadFn read;
};

template <class T>
void* make_empty() {
  return new T{};
}
template <class T>
void destroy_record(void* p) {
  delete static_cast<T*>(p);
}
template <class T>
bool equal_records(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

struct CollectRecords {
  std::vector<ErasedRecord> records;

  template <class T>
  void type() {
    if constexpr (detail::is_record<T>()) {
      // A message's own row of the catalogue already makes, drops and compares it.
      if constexpr (ClientMessage::is_alternative<T>) add<T>(detail::ClientAlternative<T>::ops);
      else if constexpr (ServerMessage::is_alternative<T>) add<T>(detail::ServerAlternative<T>::ops);
      else
        records.push_back({detail::desc_of<T>.name, &make_empty<T>, &destroy_record<T>, &equal_records<T>,
                           &detail::Hooks<T>::write, &detail::Hooks<T>::read});
    }
  }
  template <class T>
  void add(const detail::AlternativeOps& ops) {
    records.push_back(
        {detail::desc_of<T>.name, ops.make, ops.destroy, ops.equal, &detail::Hooks<T>::write, &detail::Hooks<T>::read});
  }
};

// The failure text for one record, or nothing when it reads back its empty form.
std::string reads_back_its_empty_form(const ErasedRecord& r) {
  const auto drop = [&r](void* p) { r.destroy(p); };
  const std::unique_ptr<void, decltype(drop)> empty(r.make(), drop);
  const std::string text = detail::write_text(empty.get(), r.write, false);
  const std::string name(r.name);
  const std::unique_ptr<void, decltype(drop)> back(r.make(), drop);
  if (auto e = detail::read_text(text, back.get(), r.read)) return name + " wrote " + text + ", read back: " + e->what();
  if (!r.equal(back.get(), empty.get()))
    return name + " wrote " + text + ", read back as " + detail::write_text(back.get(), r.write, false);
  return {};
}

TEST(EmptyForms, EveryRecordReadsBackWhatItsWriterLeftOut) {
  CollectRecords collect;
  field_tables::TypeWalk<CollectRecords> walk(collect);
  walk.list(static_cast<ClientMessageAlternatives*>(nullptr));
  walk.list(static_cast<ServerMessageAlternatives*>(nullptr));
  // Not in a message: read from the update service's manifest.
  walk.type<RemoteUpdateManifest>();
  EXPECT_GT(collect.records.size(), 0u);
  for (const ErasedRecord& r : collect.records)
    if (const std::string failure = reads_back_its_empty_form(r); !failure.empty()) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace marnox::protocol
