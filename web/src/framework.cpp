#include "marnox/web/framework.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdio>

#include "framework_impl.hpp"
#include "marnox/util/child_process.hpp"

namespace marnox::web {

// ---- helpers -------------------------------------------------------------------------

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_local_page(std::string_view url) { return url.substr(0, kAssetOrigin.size()) == kAssetOrigin; }

namespace {
bool valid_label(std::string_view label) { return is_valid_event_name(label); }
}  // namespace

// ---- Framework -----------------------------------------------------------------------

Framework::Framework(ApplicationContext ctx, PathResolver paths)
    : impl_(std::make_shared<Impl>()),
      ctx_(std::make_shared<const ApplicationContext>(std::move(ctx))),
      paths_(std::move(paths)) {
  impl_->owner = this;
  impl_->ctx = ctx_;
}

Framework::~Framework() {
  // The backends stop the helpers' thread first, while what it uses of theirs still exists.
  impl_->tools.stop();
  if (impl_->queue) impl_->queue->close();
}

void Framework::set_invoke_handler(InvokeHandler h) { impl_->handler = std::move(h); }
void Framework::set_setup_hook(std::function<void(Framework&)> hook) { impl_->setup_hook = std::move(hook); }
void Framework::set_second_instance_handler(
    std::function<void(std::vector<std::string>, std::string)> h) {
  impl_->second_instance = std::move(h);
}

void Framework::set_notifier(std::function<void(const std::string&, const std::string&)> n) {
  impl_->notifier = std::move(n);
}

void Framework::set_warning_sink(std::function<void(const std::string&)> sink) { impl_->warning_sink = std::move(sink); }

void Framework::Impl::warn(const std::string& text) const {
  if (warning_sink) return warning_sink(text);
  std::fprintf(stderr, "marnox_web: %s\n", text.c_str());
}

// ---- events --------------------------------------------------------------------------

Status<> Framework::emit(std::string_view event, const boost::json::value& payload) {
  return emit_json(event, boost::json::serialize(payload));
}

Status<> Framework::emit_json(std::string_view event, std::string json_text) {
  return impl_->enqueue_emit(event, std::move(json_text), std::nullopt);
}

Status<> Framework::emit_batch(EventBatch batch) { return impl_->enqueue_batch(std::move(batch), std::nullopt); }

const std::shared_ptr<EventBacklog>& Framework::event_backlog() const { return impl_->backlog; }

void Framework::set_event_budget(std::size_t bytes) { impl_->backlog = std::make_shared<EventBacklog>(bytes); }

EventBatch::Form Framework::event_form() const { return impl_->event_form; }

Status<> Framework::Impl::enqueue_emit(std::string_view name, std::string json,
                                       std::optional<std::string> only) {
  EventBatch b;
  b.adopt(name, std::move(json));
  return enqueue_batch(std::move(b), std::move(only));
}

// Every emit comes through here, a single event as a batch of one: the one place a name is
// checked.
Status<> Framework::Impl::enqueue_batch(EventBatch batch, std::optional<std::string> only) {
  if (batch.empty()) return Unit{};
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (!is_valid_event_name(batch[i].name))
      return unexpected("invalid event name `" + std::string(batch[i].name) + "`");
  const std::size_t bytes = batch.bytes();
  backlog->add(bytes);
  if (!queue->post_events(PostedEvents{std::move(batch), std::move(only)})) {
    backlog->release(bytes);
    return unexpected(std::string("the event loop is gone"));
  }
  return Unit{};
}

namespace {
// Counts a run as delivered once every page has taken it.
struct RunDone {
  std::shared_ptr<EventBacklog> backlog;
  std::size_t bytes = 0;
  ~RunDone() { backlog->release(bytes); }
};
}  // namespace

void Framework::Impl::deliver_run(std::vector<PostedEvents>& run) {
  const std::optional<std::string>& only = run.front().only;
  std::vector<std::string> labels;
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cbs;
  {
    std::lock_guard lk(mu);
    for (const auto& l : window_order)
      if (!only || *only == l) labels.push_back(l);
    if (!only)
      for (const auto& [id, l] : listeners) cbs.push_back(l);
  }
  auto done = std::make_shared<RunDone>();
  done->backlog = backlog;
  std::vector<const EventBatch*> batches;
  batches.reserve(run.size());
  for (const auto& p : run) {
    batches.push_back(&p.batch);
    done->bytes += p.batch.bytes();
  }
  for (const auto& l : labels) backend->deliver_events(l, batches, done);
  if (!cbs.empty())
    for (const auto* b : batches)
      for (std::size_t i = 0; i < b->size(); ++i) {
        const auto ev = (*b)[i];
        std::string json;
        for (const auto& [name, cb] : cbs)
          if (name == ev.name) {
            if (json.empty()) json.assign(ev.payload);
            cb(json);
          }
      }
  if (!only) backend->events_delivered(run);
}

ListenerId Framework::listen(std::string event, std::function<void(const std::string&)> cb) {
  std::lock_guard lk(impl_->mu);
  ListenerId id = impl_->next_listener++;
  impl_->listeners.emplace(id, std::pair{std::move(event), std::move(cb)});
  return id;
}

void Framework::unlisten(ListenerId id) {
  std::lock_guard lk(impl_->mu);
  impl_->listeners.erase(id);
}

// ---- windows -------------------------------------------------------------------------

Status<> Framework::create_window(WindowConfig cfg) {
  if (!valid_label(cfg.label)) return unexpected("invalid window label `" + cfg.label + "`");
  {
    std::lock_guard lk(impl_->mu);
    if (impl_->windows.count(cfg.label))
      return unexpected("a window with the label `" + cfg.label + "` already exists");
    WindowRecord rec;
    rec.state.label = cfg.label;
    rec.state.title = cfg.title;
    rec.state.inner_width = cfg.inner_width;
    rec.state.inner_height = cfg.inner_height;
    rec.state.min_inner_size = cfg.min_inner_size;
    rec.state.resizable = cfg.resizable;
    impl_->windows.emplace(cfg.label, std::move(rec));
    impl_->window_order.push_back(cfg.label);
  }
  std::string label = cfg.label;
  Impl* impl = impl_.get();
  if (!impl_->queue->post([impl, cfg = std::move(cfg)] { impl->backend->build_window(cfg); })) {
    std::lock_guard lk(impl_->mu);
    impl_->windows.erase(label);
    std::erase(impl_->window_order, label);
    return unexpected(std::string("the event loop is gone"));
  }
  return Unit{};
}

std::optional<WindowHandle> Framework::get_window(std::string_view label) {
  std::lock_guard lk(impl_->mu);
  if (!impl_->windows.count(std::string(label))) return std::nullopt;
  return WindowHandle(this, std::string(label));
}

std::vector<std::string> Framework::window_labels() const {
  std::lock_guard lk(impl_->mu);
  return impl_->window_order;
}

std::optional<WindowState> Framework::window_state(std::string_view label) const {
  std::lock_guard lk(impl_->mu);
  auto it = impl_->windows.find(std::string(label));
  if (it == impl_->windows.end()) return std::nullopt;
  return it->second.state;
}

Status<> Framework::on_close_requested(std::string_view label, std::function<void()> cb) {
  std::lock_guard lk(impl_->mu);
  auto it = impl_->windows.find(std::string(label));
  if (it == impl_->windows.end()) return unexpected("window not found: " + std::string(label));
  it->second.on_close.push_back(std::move(cb));
  return Unit{};
}

Status<> Framework::on_destroyed(std::string_view label, std::function<void()> cb) {
  std::lock_guard lk(impl_->mu);
  auto it = impl_->windows.find(std::string(label));
  if (it == impl_->windows.end()) return unexpected("window not found: " + std::string(label));
  it->second.on_destroyed.push_back(std::move(cb));
  return Unit{};
}

Status<> Framework::Impl::post_window_op(std::string_view label, WindowOp op) {
  {
    std::lock_guard lk(mu);
    if (!windows.count(std::string(label))) return unexpected("window not found: " + std::string(label));
  }
  if (!queue->post([this, l = std::string(label), op] {
        bool exists;
        {
          std::lock_guard lk(mu);
          exists = windows.count(l) > 0;
        }
        if (exists) backend->window_op(l, op);
      }))
    return unexpected(std::string("the event loop is gone"));
  return Unit{};
}

void Framework::Impl::window_built(const std::string& label) {}

void Framework::Impl::window_close_requested(const std::string& label) {
  std::vector<std::function<void()>> cbs;
  {
    std::lock_guard lk(mu);
    auto it = windows.find(label);
    if (it == windows.end()) return;
    cbs = it->second.on_close;
  }
  for (auto& cb : cbs) cb();
}

void Framework::Impl::window_destroyed(const std::string& label) {
  std::vector<std::function<void()>> cbs;
  bool last;
  {
    std::lock_guard lk(mu);
    auto it = windows.find(label);
    if (it == windows.end()) return;
    cbs = std::move(it->second.on_destroyed);
    windows.erase(it);
    std::erase(window_order, label);
    last = windows.empty();
  }
  for (auto& cb : cbs) cb();
  // The loop ends with the last window, unless a callback opened a new one.
  bool still_empty;
  {
    std::lock_guard lk(mu);
    still_empty = windows.empty();
  }
  if (last && still_empty) backend->quit(0);
}

void Framework::Impl::start(const std::vector<std::string>& argv) {
  {
    std::lock_guard lk(mu);
    if (started) return;
    started = true;
  }
  backend->record_main_thread();
  for (const auto& w : ctx->config.windows) {
    auto r = owner->create_window(w);
    (void)r;
  }
  // Build the configured windows now, so the hook finds them.
  queue->drain();
  owner->handle_deep_link_args(argv);
  if (setup_hook) setup_hook(*owner);
}

// ---- invocation routing --------------------------------------------------------------

namespace {
// The one answer to a command nobody answers: one of ours that the dispatcher does not know,
// or one that a framework group does not have.
void reject_not_found(const Reply& reply, std::string_view command) {
  reply.reject("Command " + std::string(command) + " not found");
}
}  // namespace

void Framework::Impl::dispatch(const std::string& label, const std::string& page_url,
                               std::string command, std::string args,
                               std::optional<std::vector<std::uint8_t>> bytes, Reply reply) {
  // The access table admits every call first, of our own commands as of the framework's.
  if (auto ok = ctx->access->admit(command, label, is_local_page(page_url)); !ok) {
    reply.reject(ok.error());
    return;
  }
  static constexpr std::string_view kPlugin = "plugin:";
  if (command.compare(0, kPlugin.size(), kPlugin) == 0) {
    std::string rest = command.substr(kPlugin.size());
    auto bar = rest.find('|');
    std::string group = rest.substr(0, bar);
    std::string cmd = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    if (!has_group(group)) {
      reply.reject("plugin " + group + " not found");
      return;
    }
    boost::json::value parsed = nullptr;
    if (!args.empty()) {
      boost::system::error_code ec;
      parsed = boost::json::parse(args, ec);
      if (ec) parsed = nullptr;
    }
    if (!run_plugin(label, group, cmd, parsed, reply)) reject_not_found(reply, cmd);
    return;
  }
  Invocation inv{command, std::move(args), std::move(bytes), label, reply};
  bool recognised = handler && handler(inv);
  if (!recognised) reject_not_found(reply, command);
}

// ---- opener ---------------------------------------------------------------------------

Status<> Framework::open_url(std::string_view url) {
  if (!ctx_->access->opener_allows(url)) return unexpected("Not allowed to open url " + std::string(url));
  return impl_->backend->launch_url(std::string(url));
}

Status<> run_tool_process(const std::vector<std::string>& argv, std::stop_token stop) {
  if (argv.empty()) return unexpected(std::string("no program to run"));
  return util::child_process::run_to_end(argv[0], {argv.begin() + 1, argv.end()}, kToolTimeLimit, std::move(stop),
                                         kToolStopGrace);
}

Status<> Backend::run_tool_impl(const std::vector<std::string>& argv, std::stop_token stop) {
  return run_tool_process(argv, std::move(stop));
}

}  // namespace marnox::web
