#pragma once
// A stand-in for the desktop's notification service on the (private) session bus: owns
// org.freedesktop.Notifications, records every Notify call and lets a test raise the
// service's ActionInvoked and NotificationClosed signals.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace marnox::testsupport {

struct NotifyCall {
  std::uint32_t id = 0;
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> hints;  // hint name -> printed GVariant
  std::int32_t expire_timeout = 0;
};

class FakeNotificationService {
 public:
  FakeNotificationService();
  ~FakeNotificationService();
  // False when there is no session bus or the name could not be owned.
  bool ready() const { return ready_; }
  bool wait_for_calls(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<NotifyCall> calls();
  // Raise the service's signals; true once sent (false when the service is not ready, or
  // its loop did not send within 10 s).
  bool invoke_action(std::uint32_t id, const std::string& key);
  bool close(std::uint32_t id, std::uint32_t reason);
  // Makes the next Notify calls fail with a D-Bus error.
  void set_failing(bool failing);

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*, void* params,
                        void* invocation, void* self);
  bool emit(const char* signal, void* params);  // params: a floating GVariant
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread* thread_ = nullptr;
  bool ready_ = false;
  bool failing_ = false;
  std::uint32_t next_id_ = 1;
  unsigned owner_id_ = 0, reg_id_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<NotifyCall> calls_;
};

}  // namespace marnox::testsupport
