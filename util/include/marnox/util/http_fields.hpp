#pragma once
// Beast's header fields are compiled once, in marnox_boost_net, instead of in every unit
// that builds or reads an HTTP message (the WebSocket upgrade is one). Only when unoptimized:
// an optimized build leaves each unit its own, for the optimizer to inline.
#include <boost/beast/http/fields.hpp>

#include <memory>

#ifndef __OPTIMIZE__
extern template class boost::beast::http::basic_fields<std::allocator<char>>;
#endif
