// The script the view injects into every page at document start: the opener's handling of clicks on
// external links. A click that the page did not handle itself, with the primary button, neither Meta
// nor Alt held, on an anchor with an address whose target is "_blank" (or with Ctrl or Shift held),
// to an http, https, mailto or tel address, opens that address with the system's default handler
// through "plugin:opener|open_url" instead of the view. Every other click is left to the view.
#pragma once

#include <string_view>

namespace quarvel::webview {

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
