#pragma once
// The command both invocation suites answer with what the dispatcher was handed: the
// arguments' text as it arrived and the bytes, if any, so a table can compare the whole.
#include <boost/json.hpp>

#include "marnox/web/framework.hpp"

namespace marnox::web::testing {

// Answers "echo_call" with {"args": <text>, "bytes": [...] or null}; false for any other command.
inline bool answer_echo_call(Invocation& inv) {
  if (inv.command != "echo_call") return false;
  boost::json::value bytes = nullptr;
  if (inv.bytes) {
    boost::json::array a;
    for (auto b : *inv.bytes) a.emplace_back(int(b));
    bytes = std::move(a);
  }
  inv.reply.resolve(boost::json::object{{"args", inv.args}, {"bytes", bytes}});
  return true;
}

}  // namespace marnox::web::testing
