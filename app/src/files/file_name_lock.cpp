#include "marnox/app/file_name_lock.hpp"

#include <map>
#include <mutex>
#include <string>

namespace marnox::app::downloads {

struct FileNameGuard::Entry {
  AsyncMutex mutex;
};

namespace {

std::mutex g_table_mutex;
// Entries live as long as a holder or waiter keeps them; expired ones are swept on lookup.
std::map<std::string, std::weak_ptr<FileNameGuard::Entry>> g_table;

std::shared_ptr<FileNameGuard::Entry> entry_for(const std::string& key) {
  std::lock_guard lock(g_table_mutex);
  for (auto it = g_table.begin(); it != g_table.end();) {
    if (it->second.expired() && it->first != key)
      it = g_table.erase(it);
    else
      ++it;
  }
  auto& slot = g_table[key];
  auto entry = slot.lock();
  if (!entry) {
    entry = std::make_shared<FileNameGuard::Entry>();
    slot = entry;
  }
  return entry;
}

}  // namespace

Task<FileNameGuard> lock_file_name(const std::filesystem::path& dest) {
  FileNameGuard held;
  held.entry_ = entry_for(dest.lexically_normal().string());
  auto guard = co_await held.entry_->mutex.lock();  // named first (g++ 12 temporaries)
  held.guard_ = std::move(guard);
  co_return held;
}

std::size_t file_names_in_use() {
  std::lock_guard lock(g_table_mutex);
  std::size_t n = 0;
  for (const auto& [key, weak] : g_table)
    if (!weak.expired()) ++n;
  return n;
}

}  // namespace marnox::app::downloads
