#pragma once
// Handing a C++ value to a GLib, GTK or WebKit callback that runs later (on the main thread
// unless the call says otherwise): one owner at a time, and no bare new or delete where
// the callback is set up.
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace marnox::web::gtk {

// give() moves the value to the heap as the callback's data; the callback takes it back
// with take() and owns it from then on. Where GLib calls a destroy notifier instead (or
// as well, for data that the callback only reads), drop is that notifier.
template <class T>
struct Handover {
  static gpointer give(T value) { return std::make_unique<T>(std::move(value)).release(); }
  static std::unique_ptr<T> take(gpointer p) { return std::unique_ptr<T>(static_cast<T*>(p)); }
  static void drop(gpointer p) { take(p); }
};

// Any thread. GBytes over `text` without a copy: the text lives as long as the bytes.
inline GBytes* bytes_of(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  const char* data = owned->data();
  const std::size_t size = owned->size();
  return g_bytes_new_with_free_func(data, size, Handover<std::string>::drop, owned.release());
}

}  // namespace marnox::web::gtk
