#pragma once
// Small helpers for driving coroutines, polling conditions and temporary folders from tests.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "marnox/app/async.hpp"

namespace marnox::app::test {

// How long a test waits for a coroutine it runs. A coroutine that never ends is a fault of
// its own: the test fails with that instead of holding the run until its time-out.
inline constexpr std::chrono::seconds kRunBound{60};

// Thrown when a coroutine run by a test did not end within its bound; the test framework
// fails the case with the message.
struct RunTimedOut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {
// What a run's coroutine leaves behind. It is shared with the coroutine: one that ends after
// the test gave up still has it.
struct RunState {
  virtual ~RunState() = default;
  std::promise<void> ended;
  std::exception_ptr error;
};
// Shares `state` between the test and its coroutine.
std::shared_ptr<RunState> share(std::unique_ptr<RunState> state);
// Spawns `body` on `ex` and waits for it at most `bound`; rethrows what it threw, and throws
// RunTimedOut (naming `what`) past the bound.
void run_and_wait(const asio::any_io_executor& ex, Task<void> body, std::shared_ptr<RunState> state,
                  std::chrono::steady_clock::duration bound, const char* what);
}  // namespace detail

// Runs a coroutine on `ex` (a link's own strand, say) and waits for its result, at most
// `bound`.
template <class T>
T run_on(const asio::any_io_executor& ex, Task<T> t, std::chrono::steady_clock::duration bound = kRunBound) {
  struct State final : detail::RunState {
    std::optional<T> value;
  };
  auto* const s = new State;
  auto shared = detail::share(std::unique_ptr<detail::RunState>(s));
  // The coroutine's copy of `shared` keeps `s` alive while it writes.
  auto body = [](Task<T> t, State* s, std::shared_ptr<detail::RunState>) -> Task<void> {
    s->value.emplace(co_await std::move(t));
  };
  detail::run_and_wait(ex, body(std::move(t), s, shared), shared, bound, "test::run_on");
  return std::move(*s->value);
}
// Runs a coroutine on a strand of the run time, as the client runs a command, and waits for
// its result, at most `bound`.
template <class T>
T run(Task<T> t, std::chrono::steady_clock::duration bound = kRunBound) {
  return run_on(asio::make_strand(Runtime::get().executor()), std::move(t), bound);
}
void run(Task<void> t, std::chrono::steady_clock::duration bound = kRunBound);

// A condition a test polls, by reference to the caller's callable. Lives only as long as the
// call it is passed to.
class Condition {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Condition>>>
  Condition(F&& f) : f_(&f), call_([](void* f) { return static_cast<bool>((*static_cast<std::remove_reference_t<F>*>(f))()); }) {}
  bool operator()() const { return call_(f_); }

 private:
  void* f_;
  bool (*call_)(void*);
};

// Whether `pred` holds within `limit`: polled every millisecond, and once more at the end.
bool eventually(Condition pred, std::chrono::steady_clock::duration limit = std::chrono::seconds(5));

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/marnox-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Sets (or unsets) an environment variable for the lifetime of the object.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(std::string n, std::optional<std::string> v) : name(std::move(n)) {
    if (const char* o = std::getenv(name.c_str())) old = o;
    if (v)
      ::setenv(name.c_str(), v->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void write_file(const std::filesystem::path& p, const std::string& s) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

}  // namespace marnox::app::test
