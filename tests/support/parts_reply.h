// Test support: reads a reply the way the page's command client does (ui/bridge/invoke.ts), in
// UTF-16 code units as the page's strings count them, so a test can check that a reply in parts
// (webview/held_answers.h) makes up exactly the answer it stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::testing {

// A UTF-8 text in UTF-16, as the view hands it to the page (valid UTF-8 only).
std::u16string utf16(std::string_view utf8);

struct ReadReply {
  std::string id;       // the name the answer is held under; empty for an answer sent as it is
  std::u16string text;  // the whole answer
};

// The answer a reply carries for a client that holds `held` (empty: nothing), or none when the
// reply's parts do not fit together: a head that is not the stated object, a part outside the held
// answer or the new text, new text left over, or a length other than the one stated.
std::optional<ReadReply> read_reply(std::string_view reply, std::u16string_view held);

}  // namespace quarvel::testing
