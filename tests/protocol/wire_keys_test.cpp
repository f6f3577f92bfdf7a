// Every key, flag, tag and unit text the tables of the node protocol's records had, kept in
// wire_keys.inc: a table whose key comes from its member's name must still give the key
// the wire carries. A line that is gone names the record and the key it lost.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/release.hpp"
#include "node_walk.hpp"

namespace marnox::protocol::field_tables {

// The second half of the walk (node_walk.hpp), defined here beside the checks over its rows.
void walk_second_half(Tables& out, Seen& seen) {
  static constexpr auto requests = slice_nodes<kClientMessagesInFirstHalf, ClientMessageAlternatives::size>(
      static_cast<ClientMessageAlternatives*>(nullptr));
  static constexpr auto messages = slice_nodes<kServerMessagesInFirstHalf, ServerMessageAlternatives::size>(
      static_cast<ServerMessageAlternatives*>(nullptr));
  walk_nodes(out, seen, requests.data(), requests.size());
  walk_nodes(out, seen, messages.data(), messages.size());
  // Not in a message: read from the update service's manifest.
  walk_node(out, seen, node_of<RemoteUpdateManifest, true>());
}

}  // namespace marnox::protocol::field_tables

namespace marnox::protocol {
namespace {

constexpr std::string_view kWireKeys =
#include "wire_keys.inc"
    ;

TEST(WireKeys, EveryKeyOfTheTablesStaysAsItWas) {
  const field_tables::Lines now = field_tables::lines_of(field_tables::node_protocol_tables());
  for (const std::string& line : field_tables::missing_from(now, kWireKeys)) ADD_FAILURE() << "no longer there: " << line;
}

// No two fields of one record answer to the same key or alias: the reader takes the field
// after the last one it found when its key matches, before it searches the whole table.
std::vector<std::string> shared_names(const std::vector<field_tables::RecordRows>& records) {
  std::vector<std::string> found;
  for (const field_tables::RecordRows& r : records) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < r.size; ++i)
      for (const std::string_view name : {r.fields[i].key, r.fields[i].alias})
        if (!name.empty() && !names.insert(name).second) found.push_back(std::string(r.name) + " " + std::string(name));
  }
  return found;
}

TEST(WireKeys, NoTwoFieldsOfARecordShareAName) {
  for (const std::string& s : shared_names(field_tables::node_protocol_tables().records))
    ADD_FAILURE() << "two fields answer to " << s;
}

}  // namespace
}  // namespace marnox::protocol
