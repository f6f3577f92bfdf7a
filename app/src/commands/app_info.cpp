// The client's own version, answered at once (the user interface shows it and compares it
// with what nodes and update servers offer).
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/util/version.hpp"

namespace marnox::app::app_info {
namespace {

Expected<std::string> get_app_version(CallContext&) { return std::string(util::version::kClientVersion); }

const CommandRow kRows[] = {
    command<&get_app_version>("get_app_version"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::app_info
