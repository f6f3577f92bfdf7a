#pragma once
// The cloud account file's reader, apart from the file. For the fuzz targets; the
// application reads through load_account.
#include <optional>
#include <string_view>

#include "marnox/app/cloud.hpp"

namespace marnox::app::cloud {

// None for a text the application would move aside as malformed.
std::optional<AccountFile> read_account_text(std::string_view text);

}  // namespace marnox::app::cloud
