// What a writer leaves out of a record (an empty text, list or map, a false flag, an absent
// value) its reader takes back as the same value: a peer that reads what the client writes,
// or the client reading a node's, must never find a member missing that the same record
// requires. Every record the node protocol's messages reach, in its empty form (each member
// its type's default), written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field_table_list.hpp"
#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/release.hpp"

namespace marnox::protocol {
namespace {

struct ReadsBackItsEmptyForm {
  std::vector<std::string> failures;
  std::size_t records = 0;

  template <class T>
  void type() {
    if constexpr (detail::is_record<T>()) {
      ++records;
      const T empty{};
      const std::string text = to_json(empty);
      const std::string name(detail::desc_of<T>.name);
      auto back = from_json<T>(text);
      if (!back) failures.push_back(name + " wrote " + text + ", read back: " + back.error().what());
      else if (!(*back == empty)) failures.push_back(name + " wrote " + text + ", read back as " + to_json(*back));
    }
  }
};

TEST(EmptyForms, EveryRecordReadsBackWhatItsWriterLeftOut) {
  ReadsBackItsEmptyForm check;
  field_tables::TypeWalk<ReadsBackItsEmptyForm> walk(check);
  walk.list(static_cast<ClientMessageAlternatives*>(nullptr));
  walk.list(static_cast<ServerMessageAlternatives*>(nullptr));
  // Not in a message: read from the update service's manifest.
  walk.type<RemoteUpdateManifest>();
  EXPECT_GT(check.records, 0u);
  for (const std::string& f : check.failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace marnox::protocol
