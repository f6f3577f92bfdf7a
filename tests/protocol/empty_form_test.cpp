// What a writer leaves out of a record (an empty text, list or map, a false flag, an absent
// value) its reader takes back as the same value: a peer that reads what the client writes,
// or the client reading a node's, must never find a member missing that the same record
// requires. Every record the node protocol's messages reach, in its empty form (each member
// its type's default), written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "marnox/protocol/domains.hpp"
#include "node_walk.hpp"

namespace marnox::protocol::field_tables {

// The first half of the walk (node_walk.hpp); the second is in wire_keys_test.cpp.
void walk_first_half(Tables& out, Seen& seen) {
  static constexpr auto requests =
      slice_nodes<0, kClientMessagesInFirstHalf>(static_cast<ClientMessageAlternatives*>(nullptr));
  static constexpr auto messages =
      slice_nodes<0, kServerMessagesInFirstHalf>(static_cast<ServerMessageAlternatives*>(nullptr));
  walk_nodes(out, seen, requests.data(), requests.size());
  walk_nodes(out, seen, messages.data(), messages.size());
}

const Tables& node_protocol_tables() {
  // Built on the first test's thread that asks; the rows point into the codec's tables,
  // which live as long as the program.
  static const Tables tables = [] {
    Tables out;
    Seen seen;
    walk_first_half(out, seen);
    walk_second_half(out, seen);
    return out;
  }();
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
