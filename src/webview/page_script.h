// The scripts the view injects into every page at document start: the native dialogs in place of the
// page's alert and confirm, and the opener's handling of clicks on external links.
//
// window.alert(message) shows a message box through "plugin:dialog|message" and returns at once (the
// page does not wait for the box); window.confirm(message) asks through "plugin:dialog|confirm" and
// returns a promise of the answer, true for "Ok".
//
// The opener: a click that the page did not handle itself, with the primary button, neither Meta nor
// Alt held, on an anchor with an address whose target is "_blank" (or with Ctrl or Shift held), to an
// http, https, mailto or tel address, opens that address with the system's default handler through
// "plugin:opener|open_url" instead of the view. Every other click is left to the view.
#pragma once

#include <string_view>

namespace quarvel::webview {

inline constexpr std::string_view kDialogScript = R"js((function () {
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.quarvel;
  if (!handler) return;
  function text(message) { return message === undefined ? "" : String(message); }
  function ask(cmd, message) {
    return handler.postMessage(JSON.stringify({ cmd: cmd, args: { message: text(message) } }));
  }
  window.alert = function (message) {
    ask("plugin:dialog|message", message).catch(function () {});
  };
  window.confirm = function (message) {
    return ask("plugin:dialog|confirm", message).then(function (answer) {
      return JSON.parse(answer) === true;
    });
  };
})();
)js";

inline constexpr std::string_view kLinkClickScript = R"js((function () {
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.quarvel;
  if (!handler) return;
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length && !anchor; i++) {
      if (path[i] instanceof HTMLAnchorElement) anchor = path[i];
    }
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    handler.postMessage(JSON.stringify({ cmd: "plugin:opener|open_url", args: { url: url.href } }))
        .catch(function () {});
  });
})();
)js";

}  // namespace quarvel::webview
