#pragma once
// Resolving a host and connecting a socket to it, in one awaited call.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace marnox::util {

struct TcpConnected {
  boost::system::error_code resolve;  // set when the name could not be resolved
  boost::system::error_code connect;  // set when no address took the connection
};

// Resolves `host` (no brackets) on the socket's executor and tries its addresses in the
// order given until one takes the connection. A connected socket is made close-on-exec
// and has TCP_NODELAY set (a failure to set it is ignored).
boost::asio::awaitable<TcpConnected> connect_tcp(boost::asio::ip::tcp::socket& socket, const std::string& host,
                                                 std::uint16_t port);

}  // namespace marnox::util
