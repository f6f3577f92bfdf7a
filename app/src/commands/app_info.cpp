// The client's own version, answered at once (the user interface shows it and compares it
// with what nodes and update servers offer).
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include "marnox/app/dispatcher.hpp"
#include "marnox/util/version.hpp"

namespace marnox::app {

std::vector<CommandRow> app_info_commands() {
  return {
      {"get_app_version", SyncBody([](CallContext&, const ArgReader&) -> CommandResult {
         return ok_value(boost::json::value(boost::json::string(util::version::kClientVersion)));
       })},
  };
}

}  // namespace marnox::app
