#pragma once
// An HTTP request as a loopback stub saw it: what the stubs record for the tests to look at.
#include <map>
#include <optional>
#include <string>

namespace marnox::testsupport {

struct SeenRequest {
  std::string method;
  std::string target;                          // path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case

  std::optional<std::string> header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace marnox::testsupport
