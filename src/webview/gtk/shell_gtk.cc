// The window layer over GTK 3 and WebKitGTK (webkit2gtk-4.1).
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json_out.h"
#include "webview/assets.h"
#include "webview/frame_seal.h"
#include "webview/webview.h"

namespace quarvel::webview {

namespace {

// Runs fn on the main thread: at once when called there, otherwise from the main loop.
void on_main_thread(std::function<void()> fn) {
  // The function goes to the heap because it may run after this call has returned. The destroy
  // notify below deletes it after its run.
  auto* task = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // GLib repeats a function that asks to continue, on the direct route as well as from the
        // loop, so this value is what keeps fn to a single run.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Split without decoding: GLib's parser refuses a path whose "%" starts no escape ("/100%"), and
// such a request must still be answered (by the page document, like any unknown path).
std::optional<PageAddress> split_uri(const char* uri) {
  if (!uri) return std::nullopt;
  return split_page_address(uri);
}

// A null address, or one that does not split, counts as foreign, so callers can pass on what
// WebKit returned without a check of their own.
bool is_own_address(const char* uri) {
  auto parts = split_uri(uri);
  return parts && parts->scheme == kScheme && parts->host == kHost;
}

// A pending reply of the page's call. Lives on the main thread; answered once, released once.
//
// The answer's value is made in the JavaScript context the call's own message was read in, which the
// view made for reading messages and keeps out of its remote inspector; the reply holds it until the
// answer is sent. The program makes no context of its own: one made with jsc_context_new() is
// inspectable, so it is a target of the remote inspector that an automation session drives, and with
// it the window's process died of a corrupted heap ("pas panic: deallocation did fail") under load.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* values = nullptr;  // none when the message came without a value

  // Takes a reference of its own to both objects, because the answer may come long after the
  // signal handler that received them has returned.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)),
        values(c ? JSC_CONTEXT(g_object_ref(c)) : nullptr) {}
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    if (values) g_object_unref(values);
  }

  void answer(bool resolved, const std::string& text) {
    if (!resolved) {
      // The error rejects the promise that the page got from postMessage, with the text as its
      // message.
      webkit_script_message_reply_return_error_message(reply, text.c_str());
    } else if (!values) {
      // Without a context no string value can be made, so even a good answer has to go out as an
      // error. on_message already refuses messages without a value, before the host sees them.
      webkit_script_message_reply_return_error_message(reply, "invalid call: expected a JSON text");
    } else {
      // Made from the text's bytes, which are read as UTF-8 once: jsc_value_new_string first converts the
      // whole text to UTF-16 and only then looks whether it was ASCII, several milliseconds for the graph's
      // larger answers. Both give the same string, and the empty one for a text that is not UTF-8.
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(values, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    }
  }
};

class GtkShell;

// Carries out the desktop's requests with what the shell has: its window as the parent of dialogs,
// its options, its start arguments and its event loop. It is a member of that shell, so the
// reference cannot outlive its target.
class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(GtkShell& shell) : shell_(shell) {}
  void pick(const PickOptions& options, PickDone done) override;
  void message(const MessageOptions& options, MessageDone done) override;
  Status open_uri(const std::string& uri) override;
  Status open_path(const std::string& path) override;
  Status restart() override;
  void exit(int code) override;

 private:
  GtkShell& shell_;
};

// One window with one view. build must come first, then run, which loads the start page and blocks
// until the window is destroyed or quit is called. The signal handlers receive the shell's plain
// address, so the object has to stay where it is once build has run.
class GtkShell final : public Shell {
 public:
  GtkShell(const WindowOptions& options, std::vector<std::string> args, std::string executable)
      : options_(options),
        args_(std::move(args)),
        executable_(std::move(executable)),
        desktop_(*this) {}
  ~GtkShell() override;

  void build();
  Desktop& desktop() override { return desktop_; }
  int run(PageHost& host) override;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  // Ends the event loop; run then returns code.
  void quit(int code);
  const std::vector<std::string>& args() const { return args_; }
  // The program's executable file as it was found at start (an update may since have replaced it).
  const std::string& executable() const { return executable_; }
  const WindowOptions& options() const { return options_; }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  void serve(WebKitURISchemeRequest* request);
  void follow_system_colour_scheme();

  WindowOptions options_;
  std::vector<std::string> args_;
  std::string executable_;
  GtkDesktop desktop_;
  // Set only while run is active. The handlers that use it test it first, since requests and
  // messages can also come before or after.
  PageHost* host_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // Held by the window as its child: adding it to the container takes over the new widget's
  // floating reference, so the destructor has no release for it.
  WebKitWebView* view_ = nullptr;
  // Null again once the window has been destroyed, which is what the other places test before they
  // destroy it themselves.
  GtkWidget* window_ = nullptr;
  std::string seal_;  // what the top frame's calls carry (frame_seal.h)
  // Null until the proxy for the settings portal has been made, and for good when that fails or is
  // not tried.
  GDBusProxy* portal_ = nullptr;
  // Monotonic time in microseconds of the last end of a web process.
  gint64 last_crash_us_ = 0;
  int exit_code_ = 0;
};

// Undoes build from its end to its start: the window takes the view with it before the content
// manager and the context that the view was made with are released.
GtkShell::~GtkShell() {
  if (portal_) g_object_unref(portal_);
  if (window_) gtk_widget_destroy(window_);
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

// Sets everything up but loads nothing. The scheme handler, the message handler and the scripts
// have to be in place before run asks for the first page, or that page would start without them.
void GtkShell::build() {
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", options_.data_dir.c_str(),
                                      "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager.
  g_object_unref(data);
  // WebKitGTK accepts this only before the context has started a web process, so it belongs here,
  // ahead of the view.
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // The scheme is treated as secure, as https is when mixed content is judged, and CORS requests
  // may address it. A custom scheme has neither quality by default.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  const std::string handler(kMessageHandler);
  // The null world name means the page's own script world. The seal script runs in the same world
  // and can therefore wrap this very handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(),
                                                                         nullptr);
  // The detail after "::" limits the signal to messages of this one handler.
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  // Only the top frame of the program's own page gets the seal its calls must carry.
  seal_ = make_frame_seal();
  const std::string sealing = frame_seal_script(handler, seal_);
  const std::string own_pages = std::string(kScheme) + "://" + std::string(kHost) + "/*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  // At document start, so the page's own scripts find postMessage already wrapped. A call posted
  // through an unwrapped one would carry no seal and be taken for a foreign page's.
  WebKitUserScript* seal_script =
      webkit_user_script_new(sealing.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_, seal_script);
  webkit_user_script_unref(seal_script);
  if (!options_.page_script.empty()) {
    // The two null lists set no limit on addresses, and nested frames get this script too, in
    // contrast to the seal script above.
    WebKitUserScript* script =
        webkit_user_script_new(options_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  // The arguments are read as pairs of name and value up to the closing null, so a new setting
  // must go in before it, with a value of the property's own type.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      // Under automation the page's console goes to standard output, for the tests' logs.
      "enable-write-console-messages-to-stdout", options_.automation ? TRUE : FALSE, nullptr);
  if (!options_.gpu_compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The context and the content manager can be given only at construction. Through them the view
  // has the scheme, the message handler and the scripts from its first load.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, "settings",
      settings, "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // The view asks to close when an automation session ends: that closes the window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     if (shell->window_) gtk_widget_destroy(shell->window_);
                   }),
                   this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(window(), options_.title.c_str());
  gtk_window_set_default_size(window(), options_.width, options_.height);
  GdkGeometry hints{};
  hints.min_width = options_.min_width;
  hints.min_height = options_.min_height;
  // The flag names the fields of hints that count, here the two minimum sizes. The other fields
  // stay zero and are not read.
  gtk_window_set_geometry_hints(window(), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (!options_.icon_rgba.empty()) {
    // The pixbuf borrows the pixels and, having no free function, leaves them to options_, which
    // must keep them in place while the icon is in use. A row takes four bytes for each pixel, so
    // a width of 32 gives a stride of 128.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(options_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE,
                                               8, options_.icon_width, options_.icon_height,
                                               options_.icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(window(), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The user closing the window and the view's close signal both end up here. Clearing the pointer
  // keeps later code from destroying the window twice, and leaving the loop lets run return.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     shell->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  follow_system_colour_scheme();
}

int GtkShell::run(PageHost& host) {
  // Must be set before the load, because the start page itself is fetched through serve, which
  // answers "not found" while there is no host.
  host_ = &host;
  // The path is put straight behind the host, so start_path has to begin with "/".
  const std::string start = std::string(kScheme) + "://" + std::string(kHost) + options_.start_path;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(window());
  // Blocks until the loop is left. After quit the window still exists and is closed below; after
  // the window's own destruction window_ is already null.
  gtk_main();
  if (window_) {
    // Closing the view first lets its processes write their storage before the program ends.
    gtk_widget_destroy(window_);
  }
  // From here on a late request or message is refused and no longer reaches the caller's host.
  host_ = nullptr;
  return exit_code_;
}

void GtkShell::quit(int code) {
  // Stored before the loop ends, because run returns it. A window that the user closes leaves the
  // initial 0.
  exit_code_ = code;
  gtk_main_quit();
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve(request);
}

void GtkShell::serve(WebKitURISchemeRequest* request) {
  auto parts = split_uri(webkit_uri_scheme_request_get_uri(request));
  // Requests outside run, from another view or for another host get an error. They still have to
  // be finished, or the load would stay pending.
  if (!host_ || webkit_uri_scheme_request_get_web_view(request) != view_ || !parts ||
      parts->host != kHost) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Lives on the heap so that its body can be lent to WebKit without a copy. The bytes object made
  // from it owns it and deletes it when the last reader is done.
  auto* answer = new Response(host_->serve(parts->path));
  const gsize size = answer->body.size();
  GBytes* bytes = g_bytes_new_with_free_func(
      answer->body.data(), size, [](gpointer r) { delete static_cast<Response*>(r); }, answer);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  // The answer can still be read here: the response holds the stream, the stream holds the bytes,
  // and these hold the answer, until the response itself is released.
  webkit_uri_scheme_response_set_status(response, answer->status, nullptr);
  // WebKit wants the bare type here: "text/html; charset=utf-8" gives "text/html", and a type
  // without ";" is kept whole. The header below carries the full value.
  const std::string mime = answer->content_type.substr(0, answer->content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
  // Tells the engine to go by the declared type and not to guess one from the content.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!options_.content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                options_.content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Turns one message of the page into one call to the host: refuses what is not a string, takes off
// the seal, then passes on the text, its origin and a function for the answer. TRUE on both ways
// out tells WebKit that the reply is dealt with here, be it now or later.
gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // The answer function is copyable, so its copies share one reply. The last copy may be dropped
  // on another thread, so the deleter sends the release to the main thread, where the WebKit
  // objects belong.
  auto pending = std::shared_ptr<PendingReply>(
      new PendingReply(reply, JSC_IS_VALUE(value) ? jsc_value_get_context(value) : nullptr),
      [](PendingReply* p) { on_main_thread([p] { delete p; }); });
  if (!JSC_IS_VALUE(value) || !jsc_value_is_string(value) || !shell->host_) {
    pending->answer(false, "invalid call: expected a JSON text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  // A message without the seal came from a nested frame or a page of another origin.
  std::optional<std::string> sealed = unseal_message(message, shell->seal_);
  const bool from_top_frame = sealed.has_value();
  if (sealed) message = std::move(*sealed);
  // This is the address of the top document, even when a nested frame has posted the message.
  const char* page = webkit_web_view_get_uri(shell->view_);
  Answer answer = [pending](bool resolved, std::string answer_text) {
    // The task holds pending as well, so the reply stays alive until the main loop has sent the
    // answer, even if the host drops its function right after calling it.
    on_main_thread([pending, resolved, answer_text = std::move(answer_text)] {
      pending->answer(resolved, answer_text);
    });
  };
  // Both halves are needed. A nested frame inside the program's page has the right top address but
  // no seal, and the seal by itself says nothing about the address that the view shows now.
  shell->host_->message(std::move(message), from_top_frame && is_own_address(page),
                        page ? page : "", std::move(answer));
  return TRUE;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // A response decision is of another type than the navigation decision cast to below, so it is
  // left to WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // An own address loads only as an ordinary navigation. A request to open it in a new window
  // falls through, is ignored, and is not handed to the system either.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Nothing else loads in the view; a link the user followed goes to the system instead.
  webkit_policy_decision_ignore(decision);
  const bool followed =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // The user's gesture is required as well, so a redirect or a click made by a script is dropped
  // without opening anything outside.
  if (followed && webkit_navigation_action_is_user_gesture(action) && shell->host_ && uri &&
      !is_own_address(uri)) {
    shell->host_->external_link(uri);
  }
  return TRUE;
}

GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // one window: new-window requests were handled by the policy above
}

void GtkShell::on_web_process_terminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  std::fprintf(stderr, "quarvel: the page's web process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                    : "terminated");
  // Reload once, but not in a loop when the web process cannot start at all.
  const gint64 now = g_get_monotonic_time();
  if (now - shell->last_crash_us_ > 10 * G_USEC_PER_SEC) webkit_web_view_reload(view);
  // Moves at each ending, whether or not the page was reloaded. After a reload at 100 s, an ending
  // at 105 s is not reloaded, and neither is one at 112 s, only 7 s later. A gap of more than 10 s
  // is needed.
  shell->last_crash_us_ = now;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->options_.app_name.c_str());
  webkit_application_info_set_version(info, shell->options_.version_major,
                                      shell->options_.version_minor, shell->options_.version_micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     // The session drives the window's existing view and gets no second one.
                     // WebKit accepts it because build made it with "is-controlled-by-automation"
                     // set.
                     return static_cast<GtkShell*>(data)->view_;
                   }),
                   shell);
}

// The page's prefers-color-scheme follows GTK's dark-theme preference; the desktop's own light or
// dark setting comes from the settings portal, when there is one, and is followed as it changes.
// An explicit GTK_THEME wins.
void GtkShell::follow_system_colour_scheme() {
  // Without a session bus there is no portal to ask, and GTK's own preference stays.
  if (g_getenv("GTK_THEME") || !g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  // Takes over the caller's reference to value and releases it whatever the type; null is
  // accepted. The loop unwraps nested variants because Read's result still has one around the
  // number, while the value of a change signal comes without.
  auto apply = [](GVariant* value) {
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      // Just 1 counts as dark. Any other number switches the preference off, so a change back to
      // light takes effect too.
      const bool dark = g_variant_get_uint32(value) == 1;
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    }
    if (value) g_variant_unref(value);
  };
  // The callbacks below are plain C functions and cannot capture apply, so they reach it through a
  // static pointer.
  static void (*apply_fn)(GVariant*) = +apply;
  // Made asynchronously, so that a slow or missing portal does not delay the window.
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", nullptr,
      [](GObject*, GAsyncResult* result, gpointer self) {
        GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
        if (!proxy) return;
        // The shell keeps the reference, and with it the signal connection, until its destructor.
        static_cast<GtkShell*>(self)->portal_ = proxy;
        // Connected before the first read, so a change that happens while the read is under way is
        // not missed.
        g_signal_connect(proxy, "g-signal",
                         G_CALLBACK(+[](GDBusProxy*, const char*, const char* signal,
                                        GVariant* params, gpointer) {
                           // The type is checked first because g_variant_get below needs a value
                           // that fits its format exactly.
                           if (g_strcmp0(signal, "SettingChanged") != 0 ||
                               !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) {
                             return;
                           }
                           const char* ns = nullptr;
                           const char* key = nullptr;
                           GVariant* value = nullptr;
                           // The "&s" strings are borrowed from params, but "v" gives a new
                           // reference. One of the two branches below has to consume it.
                           g_variant_get(params, "(&s&sv)", &ns, &key, &value);
                           if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 &&
                               g_strcmp0(key, "color-scheme") == 0) {
                             apply_fn(value);
                           } else {
                             g_variant_unref(value);
                           }
                         }),
                         nullptr);
        // Fetches the current setting, since the signal reports changes only. After an error, or
        // 2000 ms without a reply, the preference stays as it is until the next change.
        g_dbus_proxy_call(
            proxy, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer) {
              GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, nullptr);
              if (!reply) return;
              GVariant* value = nullptr;
              if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
                g_variant_get(reply, "(v)", &value);
              }
              g_variant_unref(reply);
              // For a reply of another type value is still null, which apply_fn takes as nothing
              // to do.
              apply_fn(value);
            },
            nullptr);
      },
      this);
}

// Returns once the dialog is shown; the result comes through the response handler.
void GtkDesktop::pick(const PickOptions& options, PickDone done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : nullptr, shell_.window(),
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  if (options.default_path) {
    // The path is taken as the folder to start in, not as a file to select.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path->c_str());
  }
  // The callback has to outlive this call. The connection owns it and deletes it through the
  // notify below when it is dropped.
  auto* callback = new PickDone(std::move(done));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* finish = static_cast<PickDone*>(data);
        // Stays without a value for each response but "accept", which tells a cancelled dialog
        // from a list of choices.
        std::optional<std::vector<std::string>> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          chosen.emplace();
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
          for (GSList* it = names; it; it = it->next) {
            chosen->emplace_back(static_cast<char*>(it->data));
          }
          // Both the list and its strings belong to the caller.
          g_slist_free_full(names, g_free);
        }
        // Moved out first, because releasing the dialog can drop the connection and delete the
        // stored function. The call comes last, when the dialog is no longer needed.
        PickDone cb = std::move(*finish);
        g_object_unref(dialog);
        cb(std::move(chosen));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<PickDone*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Status GtkDesktop::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // GLib's own message is preferred; the general text covers a failure that comes without one.
    std::string text = error ? error->message : "could not open " + uri;
    if (error) g_error_free(error);
    return make_error(std::move(text));
  }
  return ok_status();
}

Status GtkDesktop::open_path(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  Status opened = open_uri(uri);
  g_free(uri);
  return opened;
}

void GtkDesktop::message(const MessageOptions& options, MessageDone done) {
  const std::string title = options.title.value_or(shell_.options().title);
  if (!shell_.options().automation_dialogs.empty()) {
    // A test answers for the user: the box is recorded, not shown.
    const std::filesystem::path dir = shell_.options().automation_dialogs;
    const Json record = {{"kind", options.kind},
                         {"question", options.cancel},
                         {"title", title},
                         {"message", options.message}};
    // Bytes that are not UTF-8 are replaced, where dump would otherwise throw. JSON escapes line
    // breaks inside the texts, so each box takes exactly one line of the log.
    const std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    gchar* answer = nullptr;
    g_file_get_contents((dir / "answer").c_str(), &answer, nullptr, nullptr);
    // Only a question can be cancelled. A file holding " cancel" and a line break counts as
    // cancel, while a missing file or another text means "Ok". g_strstrip works in place and keeps
    // the pointer, so the buffer can be freed as usual.
    const bool cancel = options.cancel && answer && g_str_has_prefix(g_strstrip(answer), "cancel");
    g_free(answer);
    // A log that cannot be opened is skipped, and the answer is still given.
    if (FILE* log = std::fopen((dir / "shown.jsonl").c_str(), "a")) {
      std::fputs(line.c_str(), log);
      std::fclose(log);
    }
    // Here done runs before message returns, unlike with a real box, so callers must be ready for
    // both orders.
    done(!cancel);
    return;
  }
  // The kind decides first: a question of kind "warning" keeps the warning icon, and the question
  // icon appears only when the kind is neither error nor warning.
  const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                              : options.kind == "warning" ? GTK_MESSAGE_WARNING
                              : options.cancel            ? GTK_MESSAGE_QUESTION
                                                          : GTK_MESSAGE_INFO;
  // The text is passed as an argument of "%s", so a "%" in it, as in "100% done", is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(
      shell_.window(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      options.cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* callback = new MessageDone(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* box, gint response, gpointer data) {
        // Moved out before the box is destroyed, since that drops the connection and deletes the
        // stored function.
        MessageDone finish = std::move(*static_cast<MessageDone*>(data));
        gtk_widget_destroy(GTK_WIDGET(box));
        // Closing the box by other means gives another response code and so counts as false.
        if (finish) finish(response == GTK_RESPONSE_OK);
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<MessageDone*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

Status GtkDesktop::restart() {
  std::vector<std::string> args = shell_.args();
  // The spawn below does not search PATH, so a bare program name in the first argument would not
  // be found. The path read at start is used when there is one; after an update has replaced the
  // file, it leads to the new program.
  if (!shell_.executable().empty()) args.front() = shell_.executable();
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  // The spawn finds the end of the list by this null.
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    std::string text =
        std::string("could not restart: ") + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return make_error(std::move(text));
  }
  // Reached only after the new process has started, so a failed start leaves this one running. For
  // a short time both exist, as this one still has to leave its loop and close its window.
  shell_.quit(0);
  return ok_status();
}

void GtkDesktop::exit(int code) { shell_.quit(code); }

}  // namespace

Expected<std::unique_ptr<Shell>> Shell::create(int* argc, char*** argv,
                                               const WindowOptions& options) {
  // Copied before GTK starts, because gtk_init_check removes the options it understands from argv.
  // A restart can then pass the full set again.
  std::vector<std::string> args(*argv, *argv + *argc);
  // Reports a missing display as a failure, where gtk_init would end the process.
  if (!gtk_init_check(argc, argv)) {
    return make_error("cannot open the display");
  }
  g_set_prgname("quarvel");
  g_set_application_name(options.title.c_str());
  // Found now: once an update has been renamed over the file, the link names the old one "(deleted)".
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  // Empty when the link cannot be read; restart then falls back to the first argument.
  std::string executable = self ? self : "";
  g_free(self);
  auto shell = std::make_unique<GtkShell>(options, std::move(args), std::move(executable));
  // Runs only when the shell has its final place on the heap, because build hands that address to
  // the signal handlers. Moving the unique_ptr afterwards does not move the object.
  shell->build();
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace quarvel::webview
