// What a writer leaves out of a record (an empty text, list or map, a false flag, an absent
// value) its reader takes back as the same value: a peer that reads what the client writes,
// or the client reading a node's, must never find a member missing that the same record
// requires. Every record the node protocol's messages reach, in its empty form (each member
// its type's default), written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "field_table_list.hpp"
#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/release.hpp"

// The one walk over every type of the node protocol, shared with the checks over its tables
// (wire_keys_test.cpp): it compiles a few lines for each of several hundred types, and a walk
// of its own in each test was most of that test's compile.
namespace marnox::protocol::field_tables {
namespace {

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

// The rows, and each record's operations behind plain pointers.
struct RowsAndOperations : TableRows {
  template <class T>
  void type() {
    TableRows::type<T>();
    if constexpr (detail::is_record<T>()) {
      // A message's own row of the catalogue already makes, drops and compares it.
      if constexpr (ClientMessage::is_alternative<T>) add<T>(detail::ClientAlternative<T>::ops);
      else if constexpr (ServerMessage::is_alternative<T>) add<T>(detail::ServerAlternative<T>::ops);
      else
        out.erased.push_back({detail::desc_of<T>.name, &make_empty<T>, &destroy_record<T>, &equal_records<T>,
                              &detail::Hooks<T>::write, &detail::Hooks<T>::read});
    }
  }
  template <class T>
  void add(const detail::AlternativeOps& ops) {
    out.erased.push_back(
        {detail::desc_of<T>.name, ops.make, ops.destroy, ops.equal, &detail::Hooks<T>::write, &detail::Hooks<T>::read});
  }
};

Tables walk_node_protocol() {
  Tables out;
  RowsAndOperations rows{{out}};
  TypeWalk<RowsAndOperations> walk(rows);
  walk.list(static_cast<ClientMessageAlternatives*>(nullptr));
  walk.list(static_cast<ServerMessageAlternatives*>(nullptr));
  walk.type<RemoteUpdateManifest>();
  return out;
}

}  // namespace

const Tables& node_protocol_tables() {
  // Built on the first test's thread that asks; the rows point into the codec's tables,
  // which live as long as the program.
  static const Tables tables = walk_node_protocol();
  return tables;
}

}  // namespace marnox::protocol::field_tables

namespace marnox::protocol {
namespace {

// The failure text for one record, or nothing when it reads back its empty form.
std::string reads_back_its_empty_form(const field_tables::ErasedRecord& r) {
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
  const std::vector<field_tables::ErasedRecord>& records = field_tables::node_protocol_tables().erased;
  EXPECT_GT(records.size(), 0u);
  for (const field_tables::ErasedRecord& r : records)
    if (const std::string failure = reads_back_its_empty_form(r); !failure.empty()) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace marnox::protocol
