#pragma once
// A bare WebSocket client for testing the simulated node itself: it authenticates, sends
// texts and reads the node's answers with a time limit.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace marnox::testsupport {

class SimClient {
 public:
  explicit SimClient(std::uint16_t port, const std::string& token = "node-token") {
    namespace net = boost::asio;
    net::ip::tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
    ws_.next_layer().connect(at);
    ws_.handshake("127.0.0.1", "/ws");
    ws_.text(true);
    send(R"({"type":"auth","token":")" + token + R"("})");
    auth_reply = read();
  }

  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }

  // The next text message, or none when nothing arrives in time (the client is then done:
  // the timed-out read is cancelled).
  std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    boost::beast::flat_buffer buf;
    std::optional<std::string> result;
    bool done = false;
    ws_.async_read(buf, [&](boost::system::error_code ec, std::size_t) {
      done = true;
      if (!ec) result = boost::beast::buffers_to_string(buf.data());
    });
    ioc_.restart();
    ioc_.run_for(limit);
    if (!done) {
      boost::system::error_code ignored;
      ws_.next_layer().cancel(ignored);
      ioc_.restart();
      ioc_.run();
    }
    return result;
  }

  std::optional<std::string> auth_reply;

 private:
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{ioc_};
};

}  // namespace marnox::testsupport
