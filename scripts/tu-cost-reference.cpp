// The yardstick of scripts/tu-cost.sh: the compile-cost gate divides each target's compile
// CPU time by this unit's, compiled with the same flags on the same machine in the same
// run, so that its ceilings hold on a faster or a busier machine. It includes only the
// system's headers and does what a unit of ours does with them (coroutines over Asio's
// sockets and timers, Boost.JSON values, fmt's formatting, the standard containers), so it
// slows down with the machine as our units do and never with our own changes.
//
// Do not edit it: every ceiling is a multiple of its cost. A new compiler or a new Debian
// release moves that cost; then set every ceiling again (README, "Build cost").
#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tu_cost_reference {

namespace asio = boost::asio;
namespace json = boost::json;
using asio::ip::tcp;

struct Entry {
  std::string name;
  std::int64_t size = 0;
  std::optional<std::string> owner;
  std::vector<std::string> tags;
};

void tag_invoke(json::value_from_tag, json::value& v, const Entry& e) {
  json::object o;
  o["name"] = e.name;
  o["size"] = e.size;
  if (e.owner) o["owner"] = *e.owner;
  o["tags"] = json::value_from(e.tags);
  v = std::move(o);
}

Entry tag_invoke(json::value_to_tag<Entry>, const json::value& v) {
  const auto& o = v.as_object();
  Entry e;
  e.name = json::value_to<std::string>(o.at("name"));
  e.size = json::value_to<std::int64_t>(o.at("size"));
  if (auto* owner = o.if_contains("owner")) e.owner = json::value_to<std::string>(*owner);
  e.tags = json::value_to<std::vector<std::string>>(o.at("tags"));
  return e;
}

using Event = std::variant<Entry, std::string, std::int64_t>;

std::string describe(const Event& ev) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Entry>)
          return fmt::format("{} ({} bytes, {} tags, owner {})", x.name, x.size, x.tags.size(),
                             x.owner.value_or("none"));
        else
          return fmt::format("{}", x);
      },
      ev);
}

asio::awaitable<std::size_t> echo(tcp::socket socket, std::chrono::milliseconds pause) {
  std::map<std::string, std::vector<Entry>> seen;
  std::vector<char> buf(4096);
  std::size_t total = 0;
  asio::steady_timer timer(socket.get_executor());
  for (;;) {
    std::size_t n = co_await socket.async_read_some(asio::buffer(buf), asio::use_awaitable);
    total += n;
    auto v = json::parse(std::string_view(buf.data(), n));
    auto entries = json::value_to<std::vector<Entry>>(v);
    for (auto& e : entries) seen[e.name].push_back(e);
    std::string out = json::serialize(json::value_from(entries));
    out += fmt::format("\n{:>8} {:.3f} {}\n", total, double(total) / 1024, describe(Event{entries.front()}));
    co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
    timer.expires_after(pause);
    co_await timer.async_wait(asio::use_awaitable);
    if (seen.size() > 100) break;
  }
  co_return total;
}

asio::awaitable<void> serve(tcp::acceptor& acceptor) {
  for (;;) {
    tcp::socket s = co_await acceptor.async_accept(asio::use_awaitable);
    std::size_t n = co_await echo(std::move(s), std::chrono::milliseconds(5));
    fmt::print("{} bytes from {}\n", n, acceptor.local_endpoint().address().to_string());
  }
}

void run(std::uint16_t port) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(tcp::v4(), port));
  asio::co_spawn(io, serve(acceptor), asio::detached);
  io.run();
}

}  // namespace tu_cost_reference
