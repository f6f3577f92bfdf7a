#pragma once
// The two ids the record and message tests write their texts with, and the building of
// those texts: pieces joined, or "$A" and "$B" written in place of the ids.
#include <string>
#include <utility>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::fixed_ids {

inline constexpr const char* kA = testsupport::node_ids::kA;
inline constexpr const char* kB = testsupport::node_ids::kB;
inline const Uuid kIdA = Uuid::parse(kA).value();
inline const Uuid kIdB = Uuid::parse(kB).value();

template <class... Parts>
std::string s(const Parts&... parts) {
  return (std::string() + ... + parts);
}

inline std::string sub(std::string t) {
  for (auto [k, v] : {std::pair{"$A", kA}, std::pair{"$B", kB}})
    for (auto p = t.find(k); p != std::string::npos; p = t.find(k)) t.replace(p, 2, v);
  return t;
}

}  // namespace marnox::protocol::fixed_ids
