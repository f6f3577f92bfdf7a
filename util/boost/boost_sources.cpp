// Asio's and Beast's out-of-line code (schedulers, reactors, error categories, the HTTP
// parser, the WebSocket frame helpers), compiled here once for every program. Header-only,
// each unit that includes them compiled and emitted their bodies again.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>

#include <boost/beast/http/fields.hpp>

// The header fields every HTTP message here uses, declared extern in marnox/util/http_fields.hpp.
#ifndef __OPTIMIZE__
template class boost::beast::http::basic_fields<std::allocator<char>>;
#endif
