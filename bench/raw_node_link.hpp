#pragma once
// Beast alone on a link to the simulated node: the baseline's side of the benchmarks that
// measure the client against the bare library reading the same frames from the same node.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include <cstddef>
#include <string>

#include "marnox/testsupport/sim_node.hpp"

namespace marnox::bench {

// Connected, upgraded and authenticated (the node's auth_result is still to be read), taking
// messages up to `max` bytes.
inline void open_raw(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& ws, testsupport::SimNode& node,
                     std::size_t max) {
  using boost::asio::ip::tcp;
  boost::beast::get_lowest_layer(ws).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), node.port()));
  boost::beast::get_lowest_layer(ws).set_option(tcp::no_delay(true));
  ws.handshake("127.0.0.1", "/ws");
  ws.read_message_max(max);
  ws.write(boost::asio::buffer(std::string(R"({"type":"auth","token":"node-token"})")));
}

}  // namespace marnox::bench
