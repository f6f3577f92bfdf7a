#pragma once
// HTTP status codes as the update texts show them: the code and its registered reason
// phrase. Phrases that HTTP libraries know beyond the registry (599 "Network Connect
// Timeout Error", 499, 444) are no standard and never shown.
#include <optional>
#include <string>
#include <string_view>

namespace marnox::util::http_status {

// The reason phrase registered for `code`, or none.
std::optional<std::string_view> reason_phrase(long code);

// "{code} {phrase}", or "{code} <unknown status code>" for a code with no registered phrase.
std::string display(long code);

}  // namespace marnox::util::http_status
