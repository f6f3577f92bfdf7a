#pragma once
// Beast alone on a link to the simulated node: the baseline's side of the benchmarks that
// measure the client against the bare library reading the same frames from the same node.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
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

// Beast alone on a link of its own to a node of its own, authenticated and kept for every
// round of a benchmark, as the client's link is.
struct RawNodeLink {
  explicit RawNodeLink(std::size_t max) {
    open_raw(ws, node, max);
    ws.read(buf);  // auth_result
    buf.consume(buf.size());
  }
  testsupport::SimNode node;
  boost::asio::io_context io;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{io};
  boost::beast::flat_buffer buf;
};

}  // namespace marnox::bench
