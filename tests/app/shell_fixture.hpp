#pragma once
// The back end on the in-process headless framework, started like the client.
#include <memory>

#include <boost/json.hpp>

#include "marnox/app/startup.hpp"
#include "marnox/app/state.hpp"
#include "marnox/web/assets.hpp"
#include "marnox/app/notifications.hpp"
#include "marnox/web/headless.hpp"

namespace marnox::app::test {

struct Shell {
  std::shared_ptr<AppState> state = AppState::create();
  web::HeadlessFramework fw{web::build_context(web::AssetStore::embedded())};
  Shell() {
    configure_framework(fw, state);
    fw.start();
  }
  // Notifications shown in one test may be clicked after it: their handlers must not
  // reach this framework once it is gone.
  ~Shell() { notifications::forget_handlers(); }
  web::InvokeOutcome invoke(std::string_view window, std::string_view cmd, boost::json::value args = boost::json::object{}) {
    return fw.invoke(window, cmd, std::move(args));
  }
  std::vector<web::EmittedEvent> events_named(std::string_view name) {
    fw.pump();
    std::vector<web::EmittedEvent> out;
    for (auto& e : fw.emitted())
      if (e.name == name) out.push_back(e);
    return out;
  }
};

}  // namespace marnox::app::test
