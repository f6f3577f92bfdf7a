#pragma once
// A listener on another host of a test's private network (see private_network.hpp): it
// counts who connects and answers no one, so a test can show nothing went there.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace marnox::testnet {

class Elsewhere {
 public:
  Elsewhere(const std::string& address, std::uint16_t port)
      : acceptor_(ioc_, {boost::asio::ip::make_address(address), port}) {
    acceptor_.non_blocking(true);
    // Runs on its own thread until the listener is destroyed.
    thread_ = std::thread([this] {
      while (!stop_) {
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket s = acceptor_.accept(ec);
        if (!ec) ++connections_;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  Elsewhere(const Elsewhere&) = delete;
  Elsewhere& operator=(const Elsewhere&) = delete;
  ~Elsewhere() {
    stop_ = true;
    thread_.join();
  }
  int connections() const { return connections_; }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace marnox::testnet
