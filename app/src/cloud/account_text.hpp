#pragma once
// Private to the cloud room (app/src/cloud) and its fuzz target: the cloud account file's
// reader, apart from the file. The application reads through load_account.
#include <optional>
#include <string_view>

#include "marnox/app/cloud.hpp"

namespace marnox::app::cloud {

// None for a text the application would move aside as malformed.
std::optional<AccountFile> read_account_text(std::string_view text);

}  // namespace marnox::app::cloud
