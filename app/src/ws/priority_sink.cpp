#include "marnox/app/priority_sink.hpp"

#include "marnox/app/app_log.hpp"

namespace marnox::app::ws {

namespace {
constexpr const char* kTarget = "marnox_app_lib::ws::client";
}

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
Task<Status<>> Lane::push(WsMessage m, WakeSignal& writer_wake) {
  for (;;) {
    bool queued = false;
    {
      std::lock_guard lk(m_);
      if (closed_) co_return unexpected(std::string(kWriterGone));
      if (q_.size() < capacity_) {
        q_.push_back(std::move(m));
        queued = true;
      }
    }
    if (queued) {
      writer_wake.notify();
      co_return Unit{};
    }
    co_await app::detail::park([this](app::detail::Wakeup w) {
      std::unique_lock lk(m_);
      if (closed_ || q_.size() < capacity_) {
        lk.unlock();
        w();
        return;
      }
      waiting_senders_.push_back(std::move(w));
    });
  }
}

std::optional<WsMessage> Lane::try_pop() {
  std::function<void()> wake;
  std::optional<WsMessage> out;
  {
    std::lock_guard lk(m_);
    if (q_.empty()) return std::nullopt;
    out = std::move(q_.front());
    q_.pop_front();
    if (!waiting_senders_.empty()) {
      wake = std::move(waiting_senders_.front());
      waiting_senders_.pop_front();
    }
  }
  if (wake) wake();
  return out;
}

void Lane::close() {
  std::deque<std::function<void()>> waiters;
  {
    std::lock_guard lk(m_);
    closed_ = true;
    q_.clear();
    waiters.swap(waiting_senders_);
  }
  for (auto& w : waiters) w();
}

std::size_t Lane::size() {
  std::lock_guard lk(m_);
  return q_.size();
}
}  // namespace detail

struct PrioritySink::Shared {
  explicit Shared(asio::any_io_executor ex) : wake(ex) {}
  detail::Lane priority{kPriorityCapacity};
  detail::Lane normal{kNormalCapacity};
  WakeSignal wake;
  std::shared_ptr<RttProbe> rtt = std::make_shared<RttProbe>();
  std::atomic<bool> handles_gone{false};
};

namespace {
Task<void> writer_loop(std::shared_ptr<PrioritySink::Shared> s, std::unique_ptr<WsWriteHalf> out) {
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
    if (from_priority && msg->kind == WsMessage::Kind::Ping)
      s->rtt->arm(msg->data, std::chrono::steady_clock::now());
    // An abort that came while this task was busy ends it here, before another write.
    if (auto cs = co_await asio::this_coro::cancellation_state; cs.cancelled() != asio::cancellation_type::none) break;
    Status<> sent = co_await out->send(std::move(*msg));
    if (!sent) {
      app_log::warn(kTarget, from_priority ? "ws writer: send failed (priority)" : "ws writer: send failed (normal)",
                    {{"error", sent.error()}});
      break;
    }
  }
  app_log::debug(kTarget, "ws writer task exiting");
  s->priority.close();
  s->normal.close();
}

// Closes the lanes however the task ends, cancellation included.
struct CloseOnExit {
  std::shared_ptr<PrioritySink::Shared> s;
  ~CloseOnExit() {
    s->priority.close();
    s->normal.close();
  }
};
}  // namespace

std::pair<std::shared_ptr<PrioritySink>, TaskHandle> PrioritySink::spawn(asio::any_io_executor ex,
                                                                         std::unique_ptr<WsWriteHalf> write_half) {
  auto shared = std::make_shared<Shared>(ex);
  auto out = std::make_shared<std::unique_ptr<WsWriteHalf>>(std::move(write_half));
  auto task = spawn_task(ex, [shared, out]() -> Task<void> {
    CloseOnExit guard{shared};
    co_await writer_loop(shared, std::move(*out));
  });
  return {std::shared_ptr<PrioritySink>(new PrioritySink(shared)), task};
}

PrioritySink::~PrioritySink() {
  s_->handles_gone = true;
  s_->wake.notify();
}

Task<Status<>> PrioritySink::send_priority(WsMessage m) { co_return co_await s_->priority.push(std::move(m), s_->wake); }
Task<Status<>> PrioritySink::send_normal(WsMessage m) { co_return co_await s_->normal.push(std::move(m), s_->wake); }

std::optional<std::chrono::steady_clock::duration> PrioritySink::receive_rtt_pong(std::string_view payload) {
  return s_->rtt->take_if_matches(payload, std::chrono::steady_clock::now());
}

}  // namespace marnox::app::ws
