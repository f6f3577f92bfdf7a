#pragma once
// Private to the profiles room (app/src/profiles) and its fuzz target: the profiles file's
// reader, apart from the file, i.e. what load_profiles makes of the file's text. The
// application reads through load_profiles.
#include <optional>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>

#include "marnox/app/profiles.hpp"

namespace marnox::app::profiles {

// The file's array; none unless the text is valid UTF-8 holding a JSON array.
std::optional<boost::json::array> parse_profiles_array(std::string_view text);
// Every entry that migrates, in order; entries that do not are dropped.
std::vector<ConnectionProfile> migrate_profiles(const boost::json::array& arr);
// Both steps: none for a text the application would move aside as unreadable.
std::optional<std::vector<ConnectionProfile>> read_profiles_text(std::string_view text);

}  // namespace marnox::app::profiles
