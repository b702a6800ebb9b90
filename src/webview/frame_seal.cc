#include "webview/frame_seal.h"

#include <cstdint>
#include <random>

namespace quarvel::webview {

std::string make_frame_seal() {
  constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;  // the kernel's random source on Linux
  std::string seal;
  seal.reserve(32);
  for (int i = 0; i < 4; ++i) {
    auto word = static_cast<std::uint32_t>(source());
    for (int j = 0; j < 8; ++j, word >>= 4) seal.push_back(kDigits[word & 0xF]);
  }
  return seal;
}

std::string frame_seal_script(std::string_view handler, std::string_view seal) {
  // The handler keeps the sealed postMessage as a property of its own, and a property of the window
  // that no page names keeps the handler alive, so the property is never lost with a collected wrapper.
  std::string script = R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers["@HANDLER@"];
  if (!handler || window.top !== window) return;
  var post = handler.postMessage;
  var seal = "@SEAL@";
  Object.defineProperty(window, Symbol(), { value: handler });
  Object.defineProperty(handler, "postMessage", {
    value: function (message) {
      return post.call(handler, typeof message === "string" ? seal + message : message);
    },
  });
})();
)js";
  auto put = [&script](std::string_view name, std::string_view value) {
    const auto at = script.find(name);
    script.replace(at, name.size(), value);
  };
  put("@HANDLER@", handler);
  put("@SEAL@", seal);
  return script;
}

std::optional<std::string> unseal_message(std::string_view message, std::string_view seal) {
  if (seal.empty() || !message.starts_with(seal)) return std::nullopt;
  return std::string(message.substr(seal.size()));
}

}  // namespace quarvel::webview
