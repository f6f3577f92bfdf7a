#include "marnox/testsupport/loopback_tcp_server.hpp"

#include <algorithm>

namespace marnox::testsupport {

namespace asio = boost::asio;
using asio::ip::tcp;

LoopbackTcpServer::LoopbackTcpServer(Handler handler, bool accept)
    : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}), handler_(std::move(handler)) {
  port_ = acceptor_.local_endpoint().port();
  if (!accept) return;
  thread_ = std::thread([this] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket sock(ioc_);
      acceptor_.accept(sock, ec);
      std::lock_guard lock(mu_);
      if (ec || stopping_) return;
      auto* s = new tcp::socket(std::move(sock));
      open_.push_back(s);
      workers_.emplace_back([this, s] {
        try {
          handler_(*s);
        } catch (const std::exception&) {
          // A handler that stops on a broken connection just ends it.
        }
        std::lock_guard lock(mu_);
        std::erase(open_, s);
        delete s;
      });
    }
  });
}

LoopbackTcpServer::~LoopbackTcpServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    boost::system::error_code ec;
    acceptor_.cancel(ec);
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    for (auto* s : open_) s->shutdown(tcp::socket::shutdown_both, ec);
  }
  if (thread_.joinable()) thread_.join();
  for (auto& t : workers_) t.join();
}

}  // namespace marnox::testsupport
