#pragma once
// Desktop notifications over the session bus (org.freedesktop.Notifications). One bus
// connection, served on a GLib main context of its own, carries every notification and
// its action signals; nothing waits per notification.
#include <functional>
#include <memory>
#include <string>

#include "marnox/protocol/expected.hpp"

namespace marnox::web {
class Framework;
}

namespace marnox::app::notifications {

inline constexpr const char* kActivatedEvent = "kolm:notification-activated";

struct Notification {
  std::string title;
  std::string body;
  std::string target;
  bool silent = false;
};

// Called when the user activates a notification with its target (on the notifications'
// own GLib thread).
using ActivationHandler = std::function<void(const std::string& target)>;

// Sends the notification; returns at once. Failures are logged ("failed to show native
// notification: {}"). Activation calls `on_activated`.
void show(Notification n, ActivationHandler on_activated);

// Brings "main" forward and emits "kolm:notification-activated" with the target.
void on_native_notification_activated(web::Framework& app, const std::string& target);

// The handlers of notifications still shown reach the framework of the command that showed
// them: whoever destroys that framework while the process goes on calls this first. It
// drops them (a later click only closes its notification) and waits for one that is
// running. Any thread but the notifications' own.
void forget_handlers();

// Test hook: the number of notifications still waiting for an action or their closing.
std::size_t pending_count();

}  // namespace marnox::app::notifications
