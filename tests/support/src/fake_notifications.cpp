#include "marnox/testsupport/fake_notifications.hpp"

#include <gio/gio.h>

#include <stdlib.h>

#include <future>
#include <string>
#include <thread>

#include "marnox/testsupport/child_process.hpp"

namespace marnox::testsupport {
namespace {

const char* kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

struct Emit {
  GDBusConnection* bus;
  const char* signal;
  GVariant* params;
  std::promise<void> done;
};

gboolean do_emit(gpointer p) {
  auto* e = static_cast<Emit*>(p);
  g_dbus_connection_emit_signal(e->bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                e->signal, e->params, nullptr);
  g_dbus_connection_flush_sync(e->bus, nullptr, nullptr);
  e->done.set_value();
  return G_SOURCE_REMOVE;
}

// How long a signal may take to go out: the loop that sends it is the fake's own.
constexpr auto kEmitWait = std::chrono::seconds(10);

// Test processes run side by side, and only one of them can own the notification service's
// name on a shared bus: the others would send their notifications to a neighbour's fake.
// So each process that fakes the service gets a session bus of its own, started before
// anything in the process connects to the session bus. The bus is the process's child: it
// goes when the process exits, and with it when the process crashes.
void use_own_session_bus() {
  static ChildProcess* daemon = [] () -> ChildProcess* {
    if (!getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    ChildProcess::Options o;
    o.capture_stdout = true;
    o.quiet = true;
    static ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, o);
    auto address = bus.read_line(std::chrono::seconds(10));
    if (!address) return nullptr;
    while (!address->empty() && address->back() == '\r') address->pop_back();
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    return &bus;
  }();
  (void)daemon;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// Runs `fn` in the loop of `ctx` once it runs, never at once in the caller (as
// g_main_context_invoke may).
void in_loop(GMainContext* ctx, GSourceFunc fn, gpointer data, GDestroyNotify done = nullptr) {
  GSource* src = g_idle_source_new();
  g_source_set_callback(src, fn, data, done);
  g_source_attach(src, ctx);
  g_source_unref(src);
}

}  // namespace

void FakeNotificationService::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        void* params_p, void* inv_p, void* self_p) {
  auto* self = static_cast<FakeNotificationService*>(self_p);
  auto* params = static_cast<GVariant*>(params_p);
  auto* inv = static_cast<GDBusMethodInvocation*>(inv_p);
  if (g_strcmp0(method, "Notify") == 0) {
    NotifyCall c;
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter *actions, *hints;
    gint32 expire;
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &expire);
    c.app_name = app;
    c.summary = summary;
    c.body = body;
    c.expire_timeout = expire;
    const gchar* a;
    while (g_variant_iter_next(actions, "&s", &a)) c.actions.emplace_back(a);
    const gchar* key;
    GVariant* val;
    while (g_variant_iter_next(hints, "{&sv}", &key, &val)) {
      gchar* printed = g_variant_print(val, TRUE);
      c.hints[key] = printed;
      g_free(printed);
      g_variant_unref(val);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    std::lock_guard lk(self->m_);
    if (self->failing_) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.Failed", "refused by the test");
      return;
    }
    c.id = self->next_id_++;
    self->calls_.push_back(c);
    self->cv_.notify_all();
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", c.id));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "fake", "marnox-tests", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
}

FakeNotificationService::FakeNotificationService() {
  use_own_session_bus();
  GError* e = nullptr;
  gchar* addr = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!addr) {
    if (e) g_error_free(e);
    return;
  }
  bus_ = g_dbus_connection_new_for_address_sync(
      addr, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  g_free(addr);
  if (!bus_) {
    if (e) g_error_free(e);
    return;
  }
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  ctx_ = g_main_context_new();
  loop_ = g_main_loop_new(ctx_, FALSE);
  std::promise<bool> started;
  auto fut = started.get_future();
  thread_ = new std::thread([this, &started] {
    g_main_context_push_thread_default(ctx_);
    GError* err = nullptr;
    auto* info = g_dbus_node_info_new_for_xml(kXml, &err);
    static const GDBusInterfaceVTable vtable = {
        reinterpret_cast<GDBusInterfaceMethodCallFunc>(&FakeNotificationService::on_method), nullptr, nullptr, {}};
    reg_id_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                                this, nullptr, &err);
    g_dbus_node_info_unref(info);
    auto reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "RequestName",
                                             g_variant_new("(su)", "org.freedesktop.Notifications", 4u /*do not queue*/),
                                             G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    bool ok = false;
    if (reply) {
      guint32 r = 0;
      g_variant_get(reply, "(u)", &r);
      ok = r == 1 || r == 4;
      g_variant_unref(reply);
    }
    if (err) g_error_free(err);
    // Told from inside the running loop: a quit the destructor sends can then never come
    // before the loop runs (and be lost, leaving the join waiting for ever).
    struct Started {
      std::promise<bool>* promise;
      bool ok;
    } told{&started, ok && reg_id_ != 0};
    in_loop(
        ctx_,
        [](gpointer p) -> gboolean {
          auto* t = static_cast<Started*>(p);
          t->promise->set_value(t->ok);
          return G_SOURCE_REMOVE;
        },
        &told);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(ctx_);
  });
  ready_ = fut.get();
}

FakeNotificationService::~FakeNotificationService() {
  if (thread_) {
    // Through the loop's own context, where it waits for the loop if that were not running yet.
    in_loop(ctx_, quit_loop, loop_);
    thread_->join();
    delete thread_;
  }
  if (bus_) {
    if (reg_id_) g_dbus_connection_unregister_object(bus_, reg_id_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (loop_) g_main_loop_unref(loop_);
  if (ctx_) g_main_context_unref(ctx_);
}

bool FakeNotificationService::wait_for_calls(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, timeout, [&] { return calls_.size() >= n; });
}

std::vector<NotifyCall> FakeNotificationService::calls() {
  std::lock_guard lk(m_);
  return calls_;
}

void FakeNotificationService::set_failing(bool failing) {
  std::lock_guard lk(m_);
  failing_ = failing;
}

bool FakeNotificationService::emit(const char* signal, void* params) {
  auto* p = static_cast<GVariant*>(params);
  if (!ready_) {
    g_variant_unref(g_variant_ref_sink(p));
    return false;
  }
  // Shared with the loop, which may still run it after a wait here has given up.
  auto e = std::make_shared<Emit>(Emit{bus_, signal, p, {}});
  auto f = e->done.get_future();
  auto* held = new std::shared_ptr<Emit>(e);
  in_loop(
      ctx_, [](gpointer h) { return do_emit(static_cast<std::shared_ptr<Emit>*>(h)->get()); }, held,
      [](gpointer h) { delete static_cast<std::shared_ptr<Emit>*>(h); });
  return f.wait_for(kEmitWait) == std::future_status::ready;
}

bool FakeNotificationService::invoke_action(std::uint32_t id, const std::string& key) {
  return emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
}

bool FakeNotificationService::close(std::uint32_t id, std::uint32_t reason) {
  return emit("NotificationClosed", g_variant_new("(uu)", id, reason));
}

}  // namespace marnox::testsupport
