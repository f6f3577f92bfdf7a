#pragma once
// The stubs' reading of a request's head into what they record.
#include <boost/beast/http.hpp>

#include <cctype>
#include <string>

#include "marnox/testsupport/seen_request.hpp"

namespace marnox::testsupport {

template <class Body>
void read_seen_head(const boost::beast::http::request<Body>& in, SeenRequest& req) {
  req.method = std::string(in.method_string());
  req.target = std::string(in.target());
  for (const auto& f : in) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.headers[name] = std::string(f.value());
  }
}

}  // namespace marnox::testsupport
