#pragma once
// The client's own page for a bare web view: the request for one of the embedded assets
// answered as the client's scheme answers it (the same bytes, content type and content
// policy), on the main thread. The client decodes on a worker; four small files decode in
// microseconds.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "marnox/web/assets.hpp"
#include "marnox/web/context.hpp"

namespace marnox::bench {

// Main thread.
inline void finish_with_asset(WebKitURISchemeRequest* req) {
  static const web::AssetStore store = web::AssetStore::embedded();
  static const web::ContentPolicy policy = web::default_content_policy();
  const char* path = webkit_uri_scheme_request_get_path(req);
  auto served = web::resolve_asset(store, path ? path : "", policy);
  if (!served) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  auto* owned = new std::string(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(resp, served->content_type.c_str());
  webkit_uri_scheme_response_set_status(resp, 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", served->content_type.c_str());
  if (served->csp) soup_message_headers_append(h, "Content-Security-Policy", served->csp->c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace marnox::bench
