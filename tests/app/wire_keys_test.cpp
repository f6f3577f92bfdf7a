// Every key, flag and unit text the application's own records had (the profiles file, the
// account file, what the page is given and gives), kept in wire_keys.inc: a table whose
// keys come from its members' names, camelCase ones among them, must still give the keys
// it gave.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../protocol/field_table_list.hpp"
#include "marnox/app/chat_commands.hpp"
#include "marnox/app/cloud.hpp"
#include "marnox/app/cluster_commands.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/pairing_commands.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/app/project_data.hpp"
#include "marnox/app/snapshot.hpp"
#include "marnox/app/state.hpp"
#include "marnox/app/storage.hpp"
#include "marnox/app/windows_types.hpp"

namespace marnox::app {
namespace {

constexpr std::string_view kAppWireKeys =
#include "wire_keys.inc"
    ;

TEST(AppWireKeys, EveryKeyOfTheTablesStaysAsItWas) {
  namespace ft = protocol::field_tables;
  ft::Lines now;
  ft::walk<storage::ClientStorageInfo>(now);
  ft::walk<PairingSecretReply>(now);
  ft::walk<ConnectArgs>(now);
  ft::walk<ConnectResult>(now);
  ft::walk<chats::ChatFileUploadInput>(now);
  ft::walk<project_data::ProjectUsageEntry>(now);
  ft::walk<project_data::ProjectRunnerEntry>(now);
  ft::walk<project_data::ProjectCommandUsageEntry>(now);
  ft::walk<project_data::ProjectUiState>(now);
  ft::walk<PairNodeArgs>(now);
  ft::walk<PairNodeResult>(now);
  ft::walk<ConnectionSnapshot>(now);
  ft::walk<ConnectRoute>(now);
  ft::walk<cloud::PendingOAuth>(now);
  ft::walk<cloud::AccountFile>(now);
  ft::walk<NodeEntry>(now);
  ft::walk<ConnectionProfile>(now);
  ft::walk<ConnectionProfileArg>(now);
  ft::walk<OpenDetachedWindowRequest>(now);
  ft::walk<DetachedWindowContext>(now);
  for (const std::string& line : ft::missing_from(now, kAppWireKeys)) ADD_FAILURE() << "no longer there: " << line;
}

}  // namespace
}  // namespace marnox::app
