#pragma once
// The I/O objects every coroutine here awaits: their operations, awaited without a token,
// complete with an (error_code, value...) tuple instead of throwing, so each outcome is
// checked where it arrives and an error never unwinds a task by surprise.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace marnox::util {

// The token, for operations that are not members of an I/O object (composed reads and
// writes, connects over a range of endpoints).
using UseTuple = boost::asio::as_tuple_t<boost::asio::use_awaitable_t<>>;
inline constexpr UseTuple use_tuple{};

// An executor whose operations default to use_tuple; I/O objects built on it need no token.
using TupleExecutor = UseTuple::executor_with_default<boost::asio::any_io_executor>;

using SteadyTimer = UseTuple::as_default_on_t<boost::asio::steady_timer>;
using TcpResolver = UseTuple::as_default_on_t<boost::asio::ip::tcp::resolver>;
using TcpSocket = UseTuple::as_default_on_t<boost::asio::ip::tcp::socket>;
template <class... Signatures>
using Channel = boost::asio::experimental::concurrent_channel<TupleExecutor, Signatures...>;

}  // namespace marnox::util
