// Which frame a call came from. WebKit gives the bridge's message handler to every frame of the view,
// nested ones and ones of other origins included, and says nothing of the sender when a message
// arrives. So the shell makes a seal, a random text of its own for each window, and gives it only to
// the top frame: a script injected there at document start puts the seal ahead of every message that
// frame's handler posts. A message without the seal came from some other frame, and is treated as a
// call from a page that is not the program's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::webview {

// 32 hexadecimal digits from the system's random source.
std::string make_frame_seal();

// The top frame's script: posts every text message of the handler `handler` with the seal ahead of it.
std::string frame_seal_script(std::string_view handler, std::string_view seal);

// The message without the seal ahead of it, or nothing when it does not start with the seal. An
// empty seal seals nothing and unseals nothing.
std::optional<std::string> unseal_message(std::string_view message, std::string_view seal);

}  // namespace quarvel::webview
