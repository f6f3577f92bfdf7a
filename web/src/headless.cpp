#include "marnox/web/headless.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "framework_impl.hpp"

namespace marnox::web {

namespace json = boost::json;

boost::json::value EmittedEvent::payload() const {
  boost::system::error_code ec;
  auto v = json::parse(payload_json, ec);
  return ec ? json::value(nullptr) : v;
}

struct HeadlessFramework::State final : Backend {
  Framework::Impl* impl = nullptr;
  mutable std::mutex mu;
  std::vector<EventBatch> emitted;  // as delivered, in order
  std::function<void(std::vector<EventBatch>)> sink;  // set before start: no lock
  std::map<std::uint64_t, InvokeOutcome> outcomes;
  std::uint64_t next_call = 1;
  std::optional<std::string> clipboard;
  std::vector<std::string> opened;
  std::function<Status<>(const std::string&)> launcher;
  json::value dialog_answer = nullptr;
  std::vector<std::vector<std::string>> tools;
  bool exited = false;
  int code = 0;

  // Any thread: the first exit code is the loop's.
  void record_exit(int c) {
    std::lock_guard lk(mu);
    if (!exited) {
      exited = true;
      code = c;
    }
  }

 private:
  // Main thread, as every *_impl but run_tool_impl (any thread).
  void build_window_impl(const WindowConfig& cfg) override {
    impl->update_state(cfg.label, [&](WindowState& s) {
      s.url = std::string(kAssetOrigin) + cfg.page;
      s.visible = cfg.visible;
    });
    if (cfg.visible && cfg.focused) focus(cfg.label);
  }
  void focus(const std::string& label) {
    std::lock_guard lk(impl->mu);
    for (auto& [l, rec] : impl->windows) rec.state.focused = l == label;
  }
  void window_op_impl(const std::string& label, WindowOp op) override {
    switch (op) {
      case WindowOp::Show: impl->update_state(label, [](WindowState& s) { s.visible = true; }); break;
      case WindowOp::Unminimize: impl->update_state(label, [](WindowState& s) { s.minimized = false; }); break;
      case WindowOp::Focus: focus(label); break;
      case WindowOp::Attention:
      case WindowOp::AttentionCritical:
        impl->update_state(label, [&](WindowState& s) {
          s.attention_requested = true;
          s.attention_critical = op == WindowOp::AttentionCritical;
        });
        break;
      case WindowOp::Destroy: impl->window_destroyed(label); break;
      case WindowOp::ToggleMaximize: break;
    }
  }
  void deliver_events_impl(const std::string&, const std::vector<const EventBatch*>&, std::shared_ptr<void>) override {}
  void events_delivered_impl(std::vector<PostedEvents>& run) override {
    if (sink) {
      std::vector<EventBatch> batches;
      batches.reserve(run.size());
      for (auto& p : run) batches.push_back(std::move(p.batch));
      sink(std::move(batches));
      return;
    }
    std::lock_guard lk(mu);
    for (auto& p : run) emitted.push_back(std::move(p.batch));
  }
  Status<> launch_url_impl(const std::string& url) override {
    std::function<Status<>(const std::string&)> l;
    {
      std::lock_guard lk(mu);
      opened.push_back(url);
      l = launcher;
    }
    return l ? l(url) : Status<>(Unit{});
  }
  void clipboard_write_impl(const std::string& text) override {
    std::lock_guard lk(mu);
    clipboard = text;
  }
  void clipboard_read_impl(std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> t;
    {
      std::lock_guard lk(mu);
      t = clipboard;
    }
    done(t);
  }
  void dialog_impl(const std::string&, DialogRequest req, Reply reply) override {
    if (req.kind == DialogRequest::Message) {
      reply.resolve(true);
      return;
    }
    json::value a;
    {
      std::lock_guard lk(mu);
      a = dialog_answer;
    }
    reply.resolve(a);
  }
  void quit_impl(int c) override { record_exit(c); }
  // The framework's helper thread.
  Status<> run_tool_impl(const std::vector<std::string>& argv, std::stop_token) override {
    std::lock_guard lk(mu);
    tools.push_back(argv);
    return Unit{};
  }
};

HeadlessFramework::HeadlessFramework(ApplicationContext ctx, PathResolver paths)
    : Framework(std::move(ctx), std::move(paths)), st_(std::make_shared<State>()) {
  st_->impl = impl_.get();
  impl_->backend = st_.get();
  impl_->queue = std::make_shared<MainQueue>(nullptr);
  impl_->queue->set_events_handler([impl = impl_.get()](std::vector<PostedEvents>& run) { impl->deliver_run(run); });
}

HeadlessFramework::~HeadlessFramework() {
  // Its jobs record into st_, which goes before the framework's own parts.
  impl_->tools.stop();
  impl_->queue->close();
}

void HeadlessFramework::start(std::vector<std::string> argv) { impl_->start(argv); }

Expected<int> HeadlessFramework::run(std::vector<std::string> argv) {
  start(std::move(argv));
  for (;;) {
    pump();
    if (loop_exited()) break;
    impl_->queue->wait(std::chrono::milliseconds(50));
  }
  impl_->tools.stop();
  pump();
  return exit_code();
}

void HeadlessFramework::exit(int code) {
  st_->record_exit(code);
  // Wake a loop blocked in wait().
  (void)impl_->queue->post([] {});
}

Status<> HeadlessFramework::run_on_main_thread(std::function<void()> fn) {
  if (!impl_->queue->post(std::move(fn))) return unexpected(std::string("the event loop is gone"));
  return Unit{};
}

std::size_t HeadlessFramework::pump() {
  std::size_t total = 0;
  while (std::size_t n = impl_->queue->drain()) total += n;
  return total;
}

std::size_t HeadlessFramework::pump_snapshot() { return impl_->queue->drain(); }

bool HeadlessFramework::wait_for_work(std::chrono::milliseconds timeout) { return impl_->queue->wait(timeout); }

InvokeOutcome HeadlessFramework::invoke(std::string_view label, std::string_view command,
                                        boost::json::value args, std::string_view page_url,
                                        std::chrono::milliseconds timeout) {
  return invoke_text(label, command, args.is_null() ? std::string() : json::serialize(args), page_url, timeout);
}

void HeadlessFramework::submit(std::string_view label, std::string command, std::string args_text,
                               std::function<void(bool ok, const std::string& text)> on_answer) {
  const auto st = window_state(label);
  Reply reply = impl_->make_reply(std::move(on_answer));
  // A label without a window has no page, so nothing of ours can be calling from it.
  impl_->dispatch(std::string(label), st ? st->url : std::string(), std::move(command), std::move(args_text),
                  std::nullopt, std::move(reply));
}

void HeadlessFramework::post_message(std::string_view label, std::string_view message,
                                     std::function<void(bool ok, const std::string& text)> on_answer) {
  impl_->dispatch_message(std::string(label), message, impl_->make_reply(std::move(on_answer)));
}

InvokeOutcome HeadlessFramework::invoke_text(std::string_view label, std::string_view command,
                                             std::string args_text, std::string_view page_url,
                                             std::chrono::milliseconds timeout) {
  std::uint64_t id;
  {
    std::lock_guard lk(st_->mu);
    id = st_->next_call++;
  }
  std::weak_ptr<State> ws = st_;
  Reply reply = impl_->make_reply([ws, id](bool ok, const std::string& text) {
    auto st = ws.lock();
    if (!st) return;
    InvokeOutcome o;
    o.ok = ok;
    if (ok) {
      boost::system::error_code ec;
      o.value = json::parse(text, ec);
    } else {
      o.error = text;
    }
    std::lock_guard lk(st->mu);
    st->outcomes[id] = std::move(o);
  });
  impl_->dispatch(std::string(label), std::string(page_url), std::string(command), std::move(args_text),
                  std::nullopt, std::move(reply));
  auto done = [&] {
    std::lock_guard lk(st_->mu);
    return st_->outcomes.count(id) > 0;
  };
  if (!wait_until(done, timeout)) {
    InvokeOutcome o;
    o.error = "timed out";
    return o;
  }
  std::lock_guard lk(st_->mu);
  auto o = std::move(st_->outcomes[id]);
  st_->outcomes.erase(id);
  return o;
}

bool HeadlessFramework::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (pred()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    impl_->queue->wait(std::min<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1),
        std::chrono::milliseconds(20)));
  }
}

std::vector<EmittedEvent> HeadlessFramework::emitted() const {
  std::lock_guard lk(st_->mu);
  std::vector<EmittedEvent> out;
  for (const auto& b : st_->emitted)
    for (std::size_t i = 0; i < b.size(); ++i) out.push_back({std::string(b[i].name), std::string(b[i].payload)});
  return out;
}

std::vector<EventBatch> HeadlessFramework::take_emitted() {
  std::lock_guard lk(st_->mu);
  return std::exchange(st_->emitted, {});
}
void HeadlessFramework::set_delivery_sink(std::function<void(std::vector<EventBatch>)> sink) {
  st_->sink = std::move(sink);
}

void HeadlessFramework::clear_emitted() {
  std::lock_guard lk(st_->mu);
  st_->emitted.clear();
}

void HeadlessFramework::simulate_close_request(std::string_view label) {
  std::string l(label);
  if (!window_state(l)) return;
  impl_->window_close_requested(l);
  impl_->window_destroyed(l);
}

void HeadlessFramework::simulate_minimize(std::string_view label) {
  impl_->update_state(std::string(label), [](WindowState& s) {
    s.minimized = true;
    s.focused = false;
  });
}

void HeadlessFramework::simulate_focus_lost(std::string_view label) {
  impl_->update_state(std::string(label), [](WindowState& s) { s.focused = false; });
}

void HeadlessFramework::simulate_second_instance(std::vector<std::string> argv, std::string cwd) {
  Impl* impl = impl_.get();
  (void)impl_->queue->post([impl, argv = std::move(argv), cwd = std::move(cwd)]() mutable {
    if (impl->second_instance) impl->second_instance(std::move(argv), std::move(cwd));
  });
}

void HeadlessFramework::set_url_launcher(std::function<Status<>(const std::string&)> launcher) {
  std::lock_guard lk(st_->mu);
  st_->launcher = std::move(launcher);
}
std::vector<std::string> HeadlessFramework::opened_urls() const {
  std::lock_guard lk(st_->mu);
  return st_->opened;
}
void HeadlessFramework::set_dialog_answer(boost::json::value answer) {
  std::lock_guard lk(st_->mu);
  st_->dialog_answer = std::move(answer);
}
std::vector<std::vector<std::string>> HeadlessFramework::tool_runs() const {
  std::lock_guard lk(st_->mu);
  return st_->tools;
}
std::optional<std::string> HeadlessFramework::clipboard_text() const {
  std::lock_guard lk(st_->mu);
  return st_->clipboard;
}
bool HeadlessFramework::loop_exited() const {
  std::lock_guard lk(st_->mu);
  return st_->exited;
}
int HeadlessFramework::exit_code() const {
  std::lock_guard lk(st_->mu);
  return st_->code;
}

}  // namespace marnox::web
