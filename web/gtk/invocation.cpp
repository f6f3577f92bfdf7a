// The invocation envelope: a page's message through the private world's handler becomes a
// call of the dispatcher, and its answer the reply of that message. Main thread unless a
// comment says otherwise.
#include <boost/json.hpp>

#include "gtk_framework.hpp"
#include "handover.hpp"

namespace marnox::web::gtk {
namespace {

namespace json = boost::json;

// Owns the WebKit objects a pending invocation answers through: the reply, and the
// script context of the message, where the answer value is made (WebKit's own context for
// script messages, so the process runs no second script engine of ours).
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The last owner may be a worker thread (when the loop is already gone); WebKit objects
  // are released on the main thread only.
  ~PendingReply() {
    if (g_main_context_is_owner(g_main_context_default())) {
      release(reply, context);
      return;
    }
    struct Held {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    g_idle_add(
        // Main thread.
        [](gpointer p) -> gboolean {
          const auto h = Handover<Held>::take(p);
          release(h->reply, h->context);
          return G_SOURCE_REMOVE;
        },
        Handover<Held>::give({reply, context}));
  }
  static void release(WebKitScriptMessageReply* r, JSCContext* c) {
    webkit_script_message_reply_unref(r);
    g_object_unref(c);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void handle_invocation(WinCtx* w, JSCValue* msg, WebKitScriptMessageReply* reply) {
  Framework::Impl& impl = w->fw->impl();
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(msg));
  Reply r = impl.make_reply([pending](bool ok, const std::string& text) {
    std::string envelope = ok ? "{\"ok\":true,\"value\":" + text + "}"
                              : "{\"ok\":false,\"error\":" + json::serialize(json::string(text)) + "}";
    JSCValue* v = jsc_value_new_string(pending->context, envelope.c_str());
    webkit_script_message_reply_return_value(pending->reply, v);
    g_object_unref(v);
  });

  // The message is read where it lies, in the text the web view handed over (all of it: a
  // NUL the page put in its arguments ends nothing); only the arguments' text is taken out
  // of it, and from there moved to the command.
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> text(
      jsc_value_is_string(msg) ? jsc_value_to_string_as_bytes(msg) : nullptr, &g_bytes_unref);
  std::string_view message;
  if (text) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
    message = std::string_view(data ? data : "", size);
  }
  impl.dispatch_message(w->label, message, std::move(r));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply, gpointer data) {
  handle_invocation(static_cast<WinCtx*>(data), msg, reply);
  return TRUE;
}

}  // namespace

void connect_invocations(WebKitUserContentManager* ucm, WinCtx* w) {
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_script_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, kBridgeWorld);
}

}  // namespace marnox::web::gtk
