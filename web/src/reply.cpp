// Replies: the one answer of an invocation, from any thread, marshalled to the main thread.
#include <boost/json/serialize.hpp>

#include "framework_impl.hpp"

namespace marnox::web {

struct Reply::State {
  std::atomic<bool> done{false};
  std::function<void(bool, std::string)> deliver;  // any thread
  ~State() {
    if (!done.exchange(true) && deliver) deliver(false, "command was dropped without an answer");
  }
};

bool Reply::resolve(boost::json::value value) const {
  return resolve_json(boost::json::serialize(value));
}

bool Reply::resolve_json(std::string json_text) const {
  if (!state_ || state_->done.exchange(true)) return false;
  if (state_->deliver) state_->deliver(true, std::move(json_text));
  return true;
}

bool Reply::reject(std::string error) const {
  if (!state_ || state_->done.exchange(true)) return false;
  if (state_->deliver) state_->deliver(false, std::move(error));
  return true;
}

bool Reply::answered() const { return !state_ || state_->done.load(); }

Reply Framework::Impl::make_reply(std::function<void(bool, const std::string&)> on_main) {
  auto st = std::make_shared<Reply::State>();
  std::weak_ptr<MainQueue> wq = queue;
  st->deliver = [wq, on_main = std::move(on_main)](bool ok, std::string text) {
    if (auto q = wq.lock()) q->post([on_main, ok, text = std::move(text)] { on_main(ok, text); });
  };
  return Reply(std::move(st));
}

}  // namespace marnox::web
