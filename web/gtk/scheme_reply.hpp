#pragma once
// The answer to a request on our events scheme: JSON text the page must not cache. The
// benchmark's bare page answers with it too, so that both pages are fed alike.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "handover.hpp"

namespace marnox::web::gtk {

// Main thread. Finishes `req` with `text` of `content_type` and `status` (200, 403, 404 or
// 429), not to be cached; the bytes are handed over without a copy.
inline void finish_request(WebKitURISchemeRequest* req, std::string text, int status, const char* content_type) {
  GBytes* bytes = bytes_of(std::move(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  const char* reason = "Forbidden";
  if (status == 200) reason = "OK";
  if (status == 404) reason = "Not Found";
  if (status == 429) reason = "Too Many Requests";
  webkit_uri_scheme_response_set_status(resp, guint(status), reason);
  webkit_uri_scheme_response_set_content_type(resp, content_type);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", content_type);
  soup_message_headers_append(h, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Main thread.
inline void finish_json_request(WebKitURISchemeRequest* req, std::string text, int status) {
  finish_request(req, std::move(text), status, "application/json");
}

// Main thread: the answer to what a page may not have, an empty 403.
inline void finish_refused(WebKitURISchemeRequest* req) { finish_request(req, {}, 403, "text/plain"); }

}  // namespace marnox::web::gtk
