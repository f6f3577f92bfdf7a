#pragma once
// The coroutine vocabulary the back end's seams are written in: Task<T> and the results it
// carries (Expected, Status). Tables of rows and the declarations of coroutines need no
// more, and every unit pays for what its headers include: async.hpp (the run time, locks
// and channels) brings most of Asio. A unit that defines or awaits a coroutine includes
// async.hpp, or <boost/asio/awaitable.hpp> when it needs the coroutine type alone.
#include "marnox/protocol/expected.hpp"

namespace boost::asio {
class any_io_executor;
// Declared as <boost/asio/awaitable.hpp> defines it, which also gives the executor its
// default; async.hpp checks that the two agree.
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace marnox::app {

namespace asio = boost::asio;
template <class T>
using Task = asio::awaitable<T, asio::any_io_executor>;

}  // namespace marnox::app
