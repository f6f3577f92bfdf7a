#pragma once
// The code the two catalogues share, written once over their tables (catalogue.cpp).
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/catalogue.hpp"

namespace marnox::protocol {
class TreeMemory;
}

namespace marnox::protocol::detail {

struct CatalogueInfo {
  std::string_view name;     // "ServerMessage": the enumeration's name in error texts
  std::string_view tag_key;  // "type"
  const std::string_view* tags;
  const AlternativeOps* const* ops;
  std::size_t size;
  int catch_all;  // index of the alternative unknown tags read as, or -1
};

// The tag and the fields; nothing for a moved-from message (null `p`).
void catalogue_write_members(const CatalogueInfo& c, std::size_t index, const void* p, JsonWriter& w);
void catalogue_collect(const CatalogueInfo& c, std::size_t index, const void* p, MemberList& out);
void catalogue_debug(const CatalogueInfo& c, std::size_t index, const void* p, std::string& out);
// A nested value (tag anywhere, a string or a variant index; or the array form). On
// success `out` is a new alternative number `index`, owned by the caller.
bool catalogue_read(const CatalogueInfo& c, const Value& v, std::size_t& index, void*& out, std::string& err);
// A top-level text (tag anywhere, a string; positions on syntax errors), its tree in
// `memory` if given.
std::optional<DecodeError> catalogue_decode(const CatalogueInfo& c, std::string_view text, std::size_t& index,
                                            void*& out, TreeMemory* memory = nullptr);

}  // namespace marnox::protocol::detail
