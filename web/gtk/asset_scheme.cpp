// Our scheme: the embedded assets, decoded on a worker thread, and the endpoint where a
// page fetches its events. Main thread unless a comment says otherwise.
#include <libsoup/soup.h>

#include <charconv>
#include <optional>

#include "gtk_framework.hpp"
#include "handover.hpp"
#include "scheme_reply.hpp"

namespace marnox::web::gtk {
namespace {

struct AssetJob {
  std::shared_ptr<const ApplicationContext> ctx;
  std::string path;
  std::optional<Expected<ServedAsset>> result;
};

#if MARNOX_PAGE_EVENT_WAYS
std::string_view uri_query_of(std::string_view uri) {
  auto q = uri.find('?');
  if (q == std::string_view::npos) return {};
  uri = uri.substr(q + 1);
  return uri.substr(0, uri.find('#'));
}

// The piece number and the count of pieces taken of a request for events,
// "k=<key>&n=<number>&t=<taken>"; nothing without the key.
std::optional<std::pair<std::uint64_t, std::uint64_t>> events_request_of(std::string_view query, std::string_view key) {
  const auto field = [&query](std::string_view name) -> std::optional<std::string_view> {
    if (!query.starts_with(name) || query.size() <= name.size() || query[name.size()] != '=') return std::nullopt;
    query.remove_prefix(name.size() + 1);
    const std::size_t end = query.find('&');
    const std::string_view v = query.substr(0, end);
    query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
    return v;
  };
  const auto number = [](std::optional<std::string_view> v) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    if (!v || v->empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || end != v->data() + v->size()) return std::nullopt;
    return n;
  };
  if (field("k") != key) return std::nullopt;
  const auto n = number(field("n"));
  const auto t = number(field("t"));
  if (!n || !t || !query.empty()) return std::nullopt;
  return std::pair{*n, *t};
}

#endif

void finish_not_found(WebKitURISchemeRequest* req, const char* why) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(req, e);
  g_error_free(e);
}

void on_asset_ready(GObject* src, GAsyncResult* res, gpointer) {
  auto* req = WEBKIT_URI_SCHEME_REQUEST(src);
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(res)));
  if (!job->result || !job->result->has_value()) {
    finish_not_found(req, job->result ? job->result->error().c_str() : "asset not found");
    return;
  }
  ServedAsset& a = job->result->value();
  GBytes* bytes = bytes_of(std::move(a.bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(resp, a.content_type.c_str());
  webkit_uri_scheme_response_set_status(resp, 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", a.content_type.c_str());
  if (a.csp) soup_message_headers_append(h, "Content-Security-Policy", a.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_asset_request(WebKitURISchemeRequest* req, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  auto* w = view ? static_cast<WinCtx*>(g_object_get_data(G_OBJECT(view), kWinKey)) : nullptr;
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  // Every web view of the process shares the scheme; only our windows are served.
  if (!w) {
    if (auto* fw = GtkFramework::running())
      fw->refuse_once(uri ? uri : "", "to a web view that is not one of the application's windows");
    finish_refused(req);
    return;
  }
  // Only our one origin is served; any other host is a different origin.
  if (!uri || !is_local_page(uri)) return finish_not_found(req, "unknown host");
  if (const char* path = webkit_uri_scheme_request_get_path(req); path && path == std::string_view(kEventsPath)) {
#if MARNOX_PAGE_EVENT_WAYS
    // Only the client script of the page's top frame knows the key: a frame (of any
    // origin) must not take the page's events away from it.
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    const auto ask = events_request_of(uri_query_of(uri), w->fw->events_key());
    if (method && std::string_view(method) == "POST" && ask)
      return w->requests.take_request(w->feed, req, ask->first, ask->second);
#endif
    // No page fetches its events: a request for them takes nothing.
    return finish_json_request(req, "[]", 403);
  }
  GTask* task = g_task_new(req, nullptr, on_asset_ready, nullptr);
  g_task_set_task_data(
      task, Handover<AssetJob>::give({w->fw->impl().ctx, webkit_uri_scheme_request_get_path(req) ?: "", std::nullopt}),
      Handover<AssetJob>::drop);
  // Worker thread: decoding a large file must not stall the window.
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<AssetJob*>(data);
    j->result = resolve_asset(*j->ctx->assets, j->path, j->ctx->config.csp);
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

void register_scheme_once() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WebKitWebContext* wc = webkit_web_context_get_default();
  std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(wc, scheme.c_str(), on_asset_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(wc);
  webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
}

}  // namespace marnox::web::gtk
