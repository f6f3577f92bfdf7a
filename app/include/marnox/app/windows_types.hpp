#pragma once
// What a detached window shows, and the registry of open detached windows.
#include <mutex>
#include <type_traits>
#include <optional>
#include <string>
#include <unordered_map>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::app {

enum class DetachedWindowKind { Terminal, Note, Chat };
MARNOX_UNIT_ENUM(DetachedWindowKind, "DetachedWindowKind",
                 unit<DetachedWindowKind::Terminal>(),
                 unit<DetachedWindowKind::Note>(), unit<DetachedWindowKind::Chat>());

struct OpenDetachedWindowRequest {
  DetachedWindowKind kind{};
  std::string resource_id;
  std::string title;
  std::optional<std::string> profile_scope;
  std::optional<std::string> node_id;
  bool operator==(const OpenDetachedWindowRequest&) const = default;
};
MARNOX_RECORD(OpenDetachedWindowRequest, "OpenDetachedWindowRequest", camel_case_keys,
              field<&OpenDetachedWindowRequest::kind>(),
              field<&OpenDetachedWindowRequest::resource_id>(),
              field<&OpenDetachedWindowRequest::title>(),
              field<&OpenDetachedWindowRequest::profile_scope>(),
              field<&OpenDetachedWindowRequest::node_id>());

struct DetachedWindowContext {
  DetachedWindowKind kind{};
  std::string resource_id;
  std::string title;
  std::optional<std::string> profile_scope;
  std::optional<std::string> node_id;
  std::string label;
  bool operator==(const DetachedWindowContext&) const = default;
};
MARNOX_RECORD(DetachedWindowContext, "DetachedWindowContext", camel_case_keys,
              field<&DetachedWindowContext::kind>(),
              field<&DetachedWindowContext::resource_id>(),
              field<&DetachedWindowContext::title>(),
              field<&DetachedWindowContext::profile_scope>(),
              field<&DetachedWindowContext::node_id>(),
              field<&DetachedWindowContext::label>());

inline constexpr const char* kWindowStateUnavailable = "detached window state is unavailable";

// Label -> context of every open detached window, behind one ordinary mutex. If an
// operation fails while holding the lock the registry is marked broken for good.
class DetachedWindowRegistry {
 public:
  using Map = std::unordered_map<std::string, DetachedWindowContext>;
  // Defined in windows.cpp, beside the code that works on the map.
  DetachedWindowRegistry();
  ~DetachedWindowRegistry();
  // Runs fn(map) under the lock; "detached window state is unavailable" when broken.
  template <class F, class R = std::invoke_result_t<F&, Map&>,
            class Out = std::conditional_t<std::is_void_v<R>, Unit, R>>
  Expected<Out> with(F&& fn) {
    std::lock_guard lk(m_);
    if (broken_) return unexpected(std::string(kWindowStateUnavailable));
    try {
      if constexpr (std::is_void_v<R>) {
        fn(map_);
        return Unit{};
      } else {
        return fn(map_);
      }
    } catch (...) {
      broken_ = true;
      return unexpected(std::string(kWindowStateUnavailable));
    }
  }
  void mark_broken_for_tests() {
    std::lock_guard lk(m_);
    broken_ = true;
  }

 private:
  std::mutex m_;
  bool broken_ = false;
  Map map_;
};

}  // namespace marnox::app

MARNOX_CODEC_EXTERN(marnox::app::DetachedWindowKind)
MARNOX_CODEC_EXTERN(marnox::app::OpenDetachedWindowRequest)
MARNOX_CODEC_EXTERN(marnox::app::DetachedWindowContext)
