#include "marnox/app/notifications.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <cstdlib>
#include <thread>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/windows.hpp"
#include "marnox/web/framework.hpp"

namespace marnox::app::notifications {
namespace {

constexpr const char* kTarget = "marnox_app_lib::commands::app";
constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

std::string exe_name() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("marnox") : p.filename().string();
}

// The notifications' GLib context, its thread and the one bus connection. Every member
// below is touched only on that thread, except where a mutex says otherwise.
class Service {
 public:
  static Service& get() {
    static Service* s = new Service();  // lives until the process ends
    return *s;
  }

  void show(Notification n, ActivationHandler h) {
    std::uint64_t generation;
    {
      std::lock_guard lk(m_);
      generation = generation_;
    }
    auto* job = new Job{std::move(n), std::move(h), generation};
    g_main_context_invoke(ctx_, &Service::on_show, job);
  }
  std::size_t pending() {
    std::lock_guard lk(m_);
    return pending_.size();
  }

 private:
  struct Job {
    Notification n;
    ActivationHandler h;
    std::uint64_t generation = 0;  // of the handlers: one shown before they were forgotten has none
  };

  Service() : ctx_(g_main_context_new()), loop_(g_main_loop_new(ctx_, FALSE)) {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(ctx_);
      g_main_loop_run(loop_);
    });
    // A reply that arrives while the process exits would otherwise run its handler (which
    // logs and may reach the windows) against objects already destroyed. Handlers
    // registered with atexit run before the destructors of statics made earlier, such as
    // the log's, so the thread is stopped while everything it uses still exists.
    std::atexit([] { get().stop(); });
  }

  // Runs on the thread that ends the process.
  void stop() {
    if (!thread_.joinable()) return;
    // Quit from inside the loop: a quit made before the thread has entered the loop
    // would be forgotten when it does, and the join would wait for ever.
    g_main_context_invoke(ctx_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  std::thread thread_;

  // Runs on the notifications' thread.
  static gboolean on_show(gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    get().send(std::move(*job));
    return G_SOURCE_REMOVE;
  }

  // The connection is made on first use and kept; a failed attempt is retried next time.
  GDBusConnection* connection(std::string& err) {
    if (bus_) return bus_;
    GError* e = nullptr;
    auto* addr = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!addr) {
      err = e ? e->message : "no session bus";
      if (e) g_error_free(e);
      return nullptr;
    }
    bus_ = g_dbus_connection_new_for_address_sync(
        addr, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(addr);
    if (!bus_) {
      err = e ? e->message : "could not connect to the session bus";
      if (e) g_error_free(e);
      return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    g_dbus_connection_signal_subscribe(bus_, kBusName, kInterface, nullptr, kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &Service::on_signal, this, nullptr);
    return bus_;
  }

  void send(Job job) {
    std::string err;
    auto* bus = connection(err);
    if (!bus) {
      app_log::error(kTarget, "failed to show native notification: " + err);
      return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (job.n.silent) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    auto app_name = exe_name();
    auto* params = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", job.n.title.c_str(),
                                 job.n.body.c_str(), &actions, &hints, -1);
    auto* pending = new Job(std::move(job));
    g_dbus_connection_call(bus, kBusName, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Service::on_notify_reply, pending);
  }

  static void on_notify_reply(GObject* src, GAsyncResult* res, gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    GError* e = nullptr;
    auto* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &e);
    if (!reply) {
      app_log::error(kTarget, std::string("failed to show native notification: ") + (e ? e->message : "unknown error"));
      if (e) g_error_free(e);
      return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    auto& s = get();
    std::lock_guard lk(s.m_);
    if (job->generation != s.generation_) job->h = nullptr;
    s.pending_[id] = std::move(*job);
  }

  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                        GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<Service*>(self_ptr);
    ActivationHandler handler;
    std::string target;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      std::lock_guard lk(self->m_);
      auto it = self->pending_.find(id);
      if (it == self->pending_.end()) return;
      if (g_strcmp0(key, "default") == 0) {
        handler = std::move(it->second.h);
        target = std::move(it->second.n.target);
        // Marked running while still under the lock that took it: forgetting in between
        // would not wait for it.
        self->running_ = static_cast<bool>(handler);
      }
      self->pending_.erase(it);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      std::lock_guard lk(self->m_);
      self->pending_.erase(id);
      return;
    } else {
      return;
    }
    if (!handler) return;
    handler(target);
    {
      std::lock_guard lk(self->m_);
      self->running_ = false;
    }
    self->idle_.notify_all();
  }

 public:
  // Any thread but the notifications' own.
  void forget_handlers() {
    std::unique_lock lk(m_);
    ++generation_;
    for (auto& [id, job] : pending_) job.h = nullptr;
    idle_.wait(lk, [this] { return !running_; });
  }

 private:
  GMainContext* ctx_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  std::mutex m_;
  std::map<guint32, Job> pending_;
  bool running_ = false;  // a handler is running, outside the lock
  std::uint64_t generation_ = 0;  // how often the handlers were forgotten
  std::condition_variable idle_;
};

}  // namespace

void show(Notification n, ActivationHandler on_activated) { Service::get().show(std::move(n), std::move(on_activated)); }

std::size_t pending_count() { return Service::get().pending(); }

void forget_handlers() { Service::get().forget_handlers(); }

void on_native_notification_activated(web::Framework& app, const std::string& target) {
  app_commands::bring_main_window_to_foreground(app);
  (void)app.emit_json(kActivatedEvent, boost::json::serialize(boost::json::value(target)));
}

// The page gives the notification itself as the command's arguments.
MARNOX_RECORD(Notification, "ShowArgs", field<&Notification::title>(), field<&Notification::body>(),
              field<&Notification::target>(), field<&Notification::silent>());

namespace {

// Shows a desktop notification; its activation brings the main window forward.
Task<Status<>> show_native_notification(CallContext& ctx, const Notification& a) {
  auto* app = ctx.app;
  // The handler runs on the notifications' GLib thread.
  show(a, [app](const std::string& t) { on_native_notification_activated(*app, t); });
  co_return Unit{};
}

const CommandRow kRows[] = {
    command<&show_native_notification>("show_native_notification"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::notifications
