#include "marnox/app/link_writer.hpp"

#include <atomic>
#include <mutex>

#include "marnox/app/app_log.hpp"
#include "marnox/util/key_stamps.hpp"

namespace marnox::app::ws {

namespace {
constexpr const char* kTarget = "marnox_app_lib::ws::client";
}

// The round-trip probe: the last ping taken for writing and when.
class RttProbe {
 public:
  void arm(std::string payload, std::chrono::steady_clock::time_point at);
  std::optional<std::chrono::steady_clock::duration> take_if_matches(std::string_view payload,
                                                                     std::chrono::steady_clock::time_point now);

 private:
  std::mutex m_;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> outstanding_;
};

void RttProbe::arm(std::string payload, std::chrono::steady_clock::time_point at) {
  std::lock_guard lk(m_);
  outstanding_.emplace(std::move(payload), at);
}

std::optional<std::chrono::steady_clock::duration> RttProbe::take_if_matches(
    std::string_view payload, std::chrono::steady_clock::time_point now) {
  std::lock_guard lk(m_);
  if (!outstanding_ || outstanding_->first != payload) return std::nullopt;
  auto d = now - outstanding_->second;
  outstanding_.reset();
  return d;
}

namespace detail {
// One bounded FIFO lane: many producers, the writer its only consumer, which takes with
// try_receive and never waits on the lane itself (it waits for the sink's wake-up). The
// lane is never closed: Asio 1.81's close() strands senders waiting for room, and its
// cancel() afterwards takes them for receivers. The writer's end is a flag instead, and
// the lane drained once, which lets every waiting sender through to see it.
class Lane {
 public:
  Lane(const asio::any_io_executor& ex, std::size_t capacity) : ch_(ex, capacity) {}
  // Waits while full (a wait that is not interrupted by the sender's cancellation). Error
  // when the writer has ended.
  Task<Status<>> push(OutgoingMessage m, WakeSignal& writer_wake);
  // push() without the wait, from any thread: nothing when the lane is full (or senders
  // wait for room, which keeps it full), and `m` is left as it was.
  std::optional<Status<>> try_push(OutgoingMessage& m, WakeSignal& writer_wake);
  // The writer's task.
  std::optional<OutgoingMessage> try_pop();
  // The writer is gone: every sender waiting and every later one is told so.
  void close();

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code, OutgoingMessage)> ch_;
  std::atomic<bool> closed_{false};
};

namespace {
// After the message went in. Checked again: a lane drained at the writer's end may have
// taken it, and it will never be written.
Status<> queued(const std::atomic<bool>& closed, WakeSignal& writer_wake) {
  if (closed.load()) return unexpected(std::string(kWriterGone));
  writer_wake.notify();
  return Unit{};
}
}  // namespace

std::optional<Status<>> Lane::try_push(OutgoingMessage& m, WakeSignal& writer_wake) {
  if (closed_.load()) return Status<>(unexpected(std::string(kWriterGone)));
  // A failed try_send leaves the message as it was.
  if (!ch_.try_send(boost::system::error_code{}, std::move(m))) return std::nullopt;
  return queued(closed_, writer_wake);
}

Task<Status<>> Lane::push(OutgoingMessage m, WakeSignal& writer_wake) {
  if (auto now = try_push(m, writer_wake)) co_return std::move(*now);
  // Full. The sender's cancellation is kept out: a queued message is sent or dropped with
  // the lane, never half given up.
  auto room = ch_.async_send(boost::system::error_code{}, std::move(m),
                             asio::bind_cancellation_slot(asio::cancellation_slot(), use_tuple));
  auto [ec] = co_await std::move(room);
  if (ec) co_return unexpected(std::string(kWriterGone));
  co_return queued(closed_, writer_wake);
}

std::optional<OutgoingMessage> Lane::try_pop() {
  std::optional<OutgoingMessage> out;
  (void)ch_.try_receive([&out](boost::system::error_code, OutgoingMessage m) { out.emplace(std::move(m)); });
  return out;
}

void Lane::close() {
  closed_.store(true);
  // Each take lets one waiting sender's message into the lane and completes its send; the
  // sender then sees the flag. Once empty, the lane holds fewer racing senders than it has
  // room for (one a thread), so none waits again.
  while (try_pop()) {
  }
}
}  // namespace detail

struct PrioritySink::Shared {
  explicit Shared(asio::any_io_executor ex) : priority(ex, kPriorityCapacity), normal(ex, kNormalCapacity), wake(ex) {}
  detail::Lane priority;
  detail::Lane normal;
  WakeSignal wake;
  std::shared_ptr<RttProbe> rtt = std::make_shared<RttProbe>();
  std::atomic<bool> handles_gone{false};
};

namespace {
// Closes the lanes however the writer ends, cancellation included.
struct CloseOnExit {
  std::shared_ptr<PrioritySink::Shared> s;
  ~CloseOnExit() {
    s->priority.close();
    s->normal.close();
  }
};

// The writer's task, on the link's executor.
Task<void> run_writer(std::shared_ptr<PrioritySink::Shared> s, std::unique_ptr<WsWriteHalf> out) {
  CloseOnExit guard{s};
  for (;;) {
    bool from_priority = true;
    auto msg = s->priority.try_pop();
    if (!msg) {
      from_priority = false;
      msg = s->normal.try_pop();
    }
    if (!msg) {
      // Every handle dropped: the lanes count as closed, queued messages are dropped.
      if (s->handles_gone.load()) break;
      auto ec = co_await s->wake.wait();
      if (ec) break;  // aborted
      continue;
    }
    if (s->handles_gone.load()) break;
    if (from_priority && msg->kind == OutgoingMessage::Kind::Ping)
      s->rtt->arm(msg->data, std::chrono::steady_clock::now());
    // Text on the priority lane is a keystroke or a resize.
    const bool keyed = from_priority && msg->kind == OutgoingMessage::Kind::Text;
    if (keyed) util::key_stamps::stamp(util::key_stamps::kTaken);
    // An abort that came while this task was busy ends it here, before another write.
    if (auto cs = co_await asio::this_coro::cancellation_state; cs.cancelled() != asio::cancellation_type::none) break;
    Status<> sent = co_await out->send(std::move(*msg));
    if (keyed) util::key_stamps::stamp(util::key_stamps::kWritten);
    if (!sent) {
      app_log::warn(kTarget, from_priority ? "ws writer: send failed (priority)" : "ws writer: send failed (normal)",
                    {{"error", sent.error()}});
      break;
    }
  }
  app_log::debug(kTarget, "ws writer task exiting");
}
}  // namespace

std::pair<std::shared_ptr<PrioritySink>, TaskHandle> PrioritySink::spawn(asio::any_io_executor ex,
                                                                         std::unique_ptr<WsWriteHalf> write_half) {
  auto shared = std::make_shared<Shared>(ex);
  auto task = spawn_task(ex, run_writer(shared, std::move(write_half)));
  return {std::shared_ptr<PrioritySink>(new PrioritySink(shared)), task};
}

PrioritySink::~PrioritySink() {
  s_->handles_gone = true;
  s_->wake.notify();
}

Task<Status<>> PrioritySink::send_priority(OutgoingMessage m) { return s_->priority.push(std::move(m), s_->wake); }
Task<Status<>> PrioritySink::send_normal(OutgoingMessage m) { return s_->normal.push(std::move(m), s_->wake); }
std::optional<Status<>> PrioritySink::try_send_priority(OutgoingMessage& m) { return s_->priority.try_push(m, s_->wake); }

std::optional<std::chrono::steady_clock::duration> PrioritySink::receive_rtt_pong(std::string_view payload) {
  return s_->rtt->take_if_matches(payload, std::chrono::steady_clock::now());
}

}  // namespace marnox::app::ws
