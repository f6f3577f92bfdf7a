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
  using Roots = protocol::TypeList<
      storage::ClientStorageInfo,
      PairingSecretReply,
      ConnectArgs,
      ConnectResult,
      chats::ChatFileUploadInput,
      project_data::ProjectUsageEntry,
      project_data::ProjectRunnerEntry,
      project_data::ProjectCommandUsageEntry,
      project_data::ProjectUiState,
      PairNodeArgs,
      PairNodeResult,
      ConnectionSnapshot,
      ConnectRoute,
      cloud::PendingOAuth,
      cloud::AccountFile,
      NodeEntry,
      ConnectionProfile,
      ConnectionProfileArg,
      OpenDetachedWindowRequest,
      DetachedWindowContext>;
  const ft::Lines now = ft::lines_of(ft::tables_of(static_cast<Roots*>(nullptr)));
  for (const std::string& line : ft::missing_from(now, kAppWireKeys)) ADD_FAILURE() << "no longer there: " << line;
}

}  // namespace
}  // namespace marnox::app
