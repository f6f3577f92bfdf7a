#include "marnox/app/state.hpp"

namespace marnox::app {

std::shared_ptr<AppState> AppState::create() {
  std::shared_ptr<AppState> s(new AppState());
  *s->profile_list.write_blocking() = profiles::load_profiles();
  return s;
}

void* AppState::room_of(const std::type_info& type, std::shared_ptr<void> (*make)()) const {
  std::lock_guard lk(rooms_mutex_);
  for (auto& [key, room] : rooms_)
    if (key == type) return room.get();
  return rooms_.emplace_back(std::type_index(type), make()).second.get();
}

Task<void> AppState::clear_connection() {
  std::optional<ActiveConnection> old;
  {
    auto conn = co_await active_connection.write();
    old = std::exchange(*conn, std::nullopt);
    if (old) old->abort();
  }
}

Task<Expected<Unit, Superseded>> AppState::install_connection(ActiveConnection conn,
                                                              std::optional<std::string> connection_id) {
  std::optional<ActiveConnection> replaced;
  {
    auto slot = co_await active_connection.write();
    if (connection_generation.load() == conn.generation) {
      replaced = std::exchange(*slot, std::move(conn));
      if (replaced) replaced->abort();
      auto id = co_await active_connection_id.write();
      *id = std::move(connection_id);
      co_return Unit{};
    }
    conn.abort();
    std::optional<std::string> text;
    {
      auto last = co_await last_disconnect.lock();
      if (*last && (*last)->first == conn.generation) text = std::exchange(*last, std::nullopt)->second;
    }
    co_return unexpected(Superseded{std::move(text)});
  }
}

Task<bool> AppState::clear_connection_if_current(std::uint64_t generation, std::string close_text) {
  std::optional<ActiveConnection> old;
  auto slot = co_await active_connection.write();
  if (slot->has_value() && (*slot)->generation == generation) {
    old = std::exchange(*slot, std::nullopt);
    old->ping_task.abort();
    old->writer_task.abort();
    slot.guard.release();
    co_return true;
  }
  std::uint64_t expected = generation;
  if (connection_generation.compare_exchange_strong(expected, generation + 1)) {
    auto last = co_await last_disconnect.lock();
    *last = std::make_pair(generation, std::move(close_text));
  }
  co_return false;
}

void AppState::set_event_sink(EventSink sink) {
  std::lock_guard lk(sink_mutex_);
  event_sink_ = std::move(sink);
}

void AppState::emit_json(std::string_view name, std::string json_text) const {
  EventSink s;
  {
    std::lock_guard lk(sink_mutex_);
    s = event_sink_;
  }
  if (s) s(name, std::move(json_text));
}

void AppState::set_event_batch_sink(EventBatchSink sink) {
  std::lock_guard lk(sink_mutex_);
  batch_sink_ = std::move(sink);
}

EventBatchSink AppState::event_batch_sink() const {
  std::lock_guard lk(sink_mutex_);
  return batch_sink_;
}

}  // namespace marnox::app
