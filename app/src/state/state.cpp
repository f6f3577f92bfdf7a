#include "marnox/app/async.hpp"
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

std::shared_ptr<const ActiveConnection> AppState::active_connection() const { return link_.load(); }

std::optional<std::string> AppState::active_connection_id() const {
  std::lock_guard lk(link_mutex_);
  return connection_id_;
}

std::optional<std::pair<std::uint64_t, std::string>> AppState::last_disconnect() const {
  std::lock_guard lk(link_mutex_);
  return last_disconnect_;
}

// Each change takes the old link out under the lock and lets it go after: its tasks are
// asked to end, and whatever it still holds is released outside the lock.
Task<void> AppState::clear_connection() {
  std::shared_ptr<const ActiveConnection> old;
  {
    std::lock_guard lk(link_mutex_);
    old = link_.exchange(nullptr);
  }
  if (old) old->abort();
  co_return;
}

Task<Expected<Unit, Superseded>> AppState::install_connection(ActiveConnection conn,
                                                              std::optional<std::string> connection_id) {
  auto fresh = std::make_shared<const ActiveConnection>(std::move(conn));
  std::shared_ptr<const ActiveConnection> replaced;
  std::optional<std::string> text;
  {
    std::lock_guard lk(link_mutex_);
    if (connection_generation.load() == fresh->generation) {
      replaced = link_.exchange(fresh);
      connection_id_ = std::move(connection_id);
      fresh.reset();
    } else if (last_disconnect_ && last_disconnect_->first == fresh->generation) {
      text = std::exchange(last_disconnect_, std::nullopt)->second;
    }
  }
  if (replaced) replaced->abort();
  if (!fresh) co_return Unit{};
  fresh->abort();
  co_return unexpected(Superseded{std::move(text)});
}

Task<bool> AppState::clear_connection_if_current(std::uint64_t generation, std::string close_text) {
  std::shared_ptr<const ActiveConnection> old;
  {
    std::lock_guard lk(link_mutex_);
    auto current = link_.load();
    if (current && current->generation == generation) {
      old = link_.exchange(nullptr);
    } else {
      std::uint64_t expected = generation;
      if (connection_generation.compare_exchange_strong(expected, generation + 1))
        last_disconnect_ = std::make_pair(generation, std::move(close_text));
    }
  }
  if (!old) co_return false;
  old->ping_task.abort();
  old->writer_task.abort();
  co_return true;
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
