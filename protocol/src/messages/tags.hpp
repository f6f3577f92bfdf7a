#pragma once
// The tags of a tagged enumeration in alternative order, taken from its description.
#include <array>
#include <string_view>
#include <tuple>
#include <utility>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol::detail {

template <class T, std::size_t... I>
constexpr auto tags_of(std::index_sequence<I...>) {
  constexpr auto desc = marnox_describe(type_tag<T>{});
  return std::array<std::string_view, sizeof...(I)>{desc.alts[I].tag...};
}

template <class T>
constexpr auto tag_table() {
  using Desc = decltype(marnox_describe(type_tag<T>{}));
  return tags_of<T>(std::make_index_sequence<Desc::size>{});
}

}  // namespace marnox::protocol::detail
