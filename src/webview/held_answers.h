// Large answers sent as their changes against an answer the page already holds.
//
// The graph's paging asks for the whole window again on each page, so each of its answers repeats
// nearly all of the one before, and every megabyte of answer that crosses the view's message channel
// costs milliseconds in each of the window's processes (the reply's value, WebKit's copy of it, the
// hop to the web process and the copies there). The page's command client keeps the last large answer
// of each command and names it (the call's "held" member) when it calls that command again; the
// answer then carries only what is new, and for the rest the places of the parts it shares with the
// held one.
//
// The reply to a call that names what it holds ("held", possibly "" for nothing) is the answer's JSON
// text itself when it is smaller than kSmallestHeld; otherwise it is the text
//
//     U+0001 {"id":ID,"length":N,"parts":[PART,...]} LF NEW
//
// where ID names this answer from now on (the client holds it under that name and names it in its
// next call of the command), N is the answer's length and the parts, in order, make up the answer:
// a number n is the next n units of NEW, a pair [at,n] is the n units of the held answer from unit
// `at`. Lengths and places count UTF-16 code units, as the page's strings do. No JSON text starts
// with U+0001, so the client tells the two forms apart by the first character.
//
// Nothing is given away by a name: a reply holds the new parts of its own call's answer, and the
// rest only as places in a text the caller must already have. A name this side no longer keeps (or
// never gave) is treated as nothing held, and such an answer is sent whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::webview {

// What starts an answer sent in parts.
inline constexpr char kHeldAnswerMark = '\x01';

// A run of the answer, in bytes: taken from the held answer (`from_held`, at its byte `at`) or from
// the answer itself (at its byte `at`).
struct AnswerPiece {
  bool from_held = false;
  std::size_t at = 0;
  std::size_t size = 0;
  bool operator==(const AnswerPiece&) const = default;
};

// The answer cut into the runs it shares with `held` and the runs in between, in order: their sizes
// add up to the answer's, and every run starts and ends on a whole UTF-8 character of valid UTF-8
// texts. Shared runs shorter than a few hundred bytes are left new; the search for where the two
// texts meet again after a difference is bounded, so whatever the texts, the work stays a few passes
// over them, and what is not matched within it is new.
std::vector<AnswerPiece> answer_pieces(std::string_view answer, std::string_view held);

// The UTF-16 code units of a UTF-8 text (a four-byte character is two).
std::size_t utf16_units(std::string_view utf8);

// The large answers sent to one page, kept for the calls that name them.
class HeldAnswers {
 public:
  // Answers smaller than this are sent as they are, and not kept.
  static constexpr std::size_t kSmallestHeld = 64 * 1024;
  // Per command, the newest answers kept: the one the client holds, and the one before for a call
  // that named it while the newer answer was on its way.
  static constexpr std::size_t kKeptPerCommand = 2;
  // All commands' kept answers together; past it the oldest are dropped (the newest one never).
  static constexpr std::size_t kKeptBytes = 32 * 1024 * 1024;

  // The reply that carries `answer` (a JSON text) of `command` to a client that holds the answer
  // named `held` ("" for none). A large answer is kept under a new name, which the reply gives.
  // Safe to call from any thread.
  std::string reply(std::string_view command, std::string_view held, std::string answer);

 private:
  struct Kept {
    std::string command;
    std::string id;
    std::shared_ptr<const std::string> text;
  };
  // The kept answer of `command` named `id`, or none.
  std::shared_ptr<const std::string> find(std::string_view command, std::string_view id);
  // Keeps `text` under a new name, dropping what the limits leave out; returns the name.
  std::string keep(std::string_view command, std::shared_ptr<const std::string> text);

  std::mutex mu_;
  std::deque<Kept> kept_;  // oldest first
  std::size_t kept_bytes_ = 0;
  std::uint64_t next_id_ = 1;
};

}  // namespace quarvel::webview
