#include "marnox/testsupport/ws_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace marnox::testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct WsClient::Link {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
  std::vector<std::string> pongs;
};

WsClient::WsClient(std::uint16_t port) : link_(std::make_unique<Link>()) {
  auto& ws = link_->ws;
  beast::get_lowest_layer(ws).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.handshake("127.0.0.1", "/ws");
  ws.text(true);
  // Runs on the test's thread, inside whichever read meets the pong.
  ws.control_callback([pongs = &link_->pongs](websocket::frame_type kind, beast::string_view payload) {
    if (kind == websocket::frame_type::pong) pongs->emplace_back(payload);
  });
}

WsClient::~WsClient() = default;

void WsClient::read_message_max(std::size_t bytes) { link_->ws.read_message_max(bytes); }

void WsClient::send(const std::string& text) { link_->ws.write(asio::buffer(text)); }

std::string WsClient::read(boost::system::error_code& ec) {
  beast::flat_buffer buf;
  link_->ws.read(buf, ec);
  return ec ? std::string() : beast::buffers_to_string(buf.data());
}

std::optional<std::string> WsClient::read_within(std::chrono::milliseconds limit) {
  beast::flat_buffer buf;
  std::optional<std::string> result;
  bool done = false;
  // Runs on the test's thread, inside run_for or run below.
  link_->ws.async_read(buf, [&](boost::system::error_code ec, std::size_t) {
    done = true;
    if (!ec) result = beast::buffers_to_string(buf.data());
  });
  auto& io = link_->io;
  io.restart();
  io.run_for(limit);
  if (!done) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(link_->ws).cancel(ignored);
    io.restart();
    io.run();
  }
  return result;
}

void WsClient::ping(const std::string& payload) { link_->ws.ping(websocket::ping_data(payload)); }

void WsClient::close() { link_->ws.close(websocket::close_code::normal); }

const std::vector<std::string>& WsClient::pongs() const { return link_->pongs; }

}  // namespace marnox::testsupport
