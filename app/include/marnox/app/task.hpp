#pragma once
// The coroutine vocabulary the back end's seams are written in: Task<T>, Asio's awaitable
// on its type-erased executor, and the results it carries (Expected, Status). What runs and
// joins tasks (the run time, locks and channels) is in async.hpp.
#include <boost/asio/awaitable.hpp>

#include "marnox/protocol/expected.hpp"

namespace marnox::app {

namespace asio = boost::asio;
template <class T>
using Task = asio::awaitable<T>;

}  // namespace marnox::app
