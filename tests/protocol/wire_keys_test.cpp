// Every key, flag, tag and unit text the tables of the node protocol's records had, kept in
// wire_keys.inc: a table whose key comes from its member's name must still give the key
// the wire carries. A line that is gone names the record and the key it lost.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "field_table_list.hpp"
#include "marnox/protocol/domains.hpp"
#include "marnox/protocol/release.hpp"

namespace marnox::protocol {
namespace {

constexpr std::string_view kWireKeys =
#include "wire_keys.inc"
    ;

TEST(WireKeys, EveryKeyOfTheTablesStaysAsItWas) {
  field_tables::Lines now;
  field_tables::walk_list(now, static_cast<ClientMessageAlternatives*>(nullptr));
  field_tables::walk_list(now, static_cast<ServerMessageAlternatives*>(nullptr));
  // Not in a message: read from the update service's manifest.
  field_tables::walk<RemoteUpdateManifest>(now);
  for (const std::string& line : field_tables::missing_from(now, kWireKeys)) ADD_FAILURE() << "no longer there: " << line;
}

}  // namespace
}  // namespace marnox::protocol
