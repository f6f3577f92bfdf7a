// The definitions of Asio's and Beast's out-of-line functions (schedulers, reactors, error
// categories, the HTTP parser, the WebSocket frame helpers), in one place for every program.
// With BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION, which
// marnox_boost_net gives every target that links it, the libraries' headers only declare
// these functions, and their src.hpp, as the libraries document, defines them.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
