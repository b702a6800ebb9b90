#include "webview/held_answers.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace quarvel::webview {

namespace {

// A shared run shorter than this is sent as new: each part costs the page a slice and the reply a
// few bytes of header.
constexpr std::size_t kShortestShared = 256;
// The bytes looked for where the two texts may meet again after a difference.
constexpr std::size_t kAnchor = 32;
// How far one search looks.
constexpr std::size_t kLongestSearch = 256 * 1024;

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the common start of a and b.
std::size_t same_length(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Where `needle` next occurs in `text` from `from` on, within one search's reach and what is left
// of the budget (which the bytes looked at use up); npos when not found there.
std::size_t find_within(std::string_view text, std::size_t from, std::string_view needle,
                        std::size_t& budget) {
  if (from >= text.size() || budget == 0) return std::string_view::npos;
  const std::size_t reach = std::min({text.size() - from, kLongestSearch, budget});
  const char* begin = text.data() + from;
  const char* end = begin + reach;
  const char* found =
      std::search(begin, end, std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  const std::size_t looked = static_cast<std::size_t>(found - begin) + needle.size();
  budget -= std::min(budget, looked);
  return found == end ? std::string_view::npos : from + static_cast<std::size_t>(found - begin);
}

std::size_t new_bytes(const std::vector<AnswerPiece>& pieces) {
  std::size_t n = 0;
  for (const AnswerPiece& piece : pieces) {
    if (!piece.from_held) n += piece.size;
  }
  return n;
}

void append_number(std::string& out, std::size_t n) { out += std::to_string(n); }

// The reply in parts (held_answers.h), with the pieces' byte places turned into UTF-16 places.
std::string parts_reply(std::string_view id, std::string_view answer, std::string_view held,
                        const std::vector<AnswerPiece>& pieces) {
  std::string head;
  head += kHeldAnswerMark;
  head += R"({"id":")";
  head += id;
  head += R"(","length":)";
  append_number(head, utf16_units(answer));
  head += R"(,"parts":[)";
  std::string fresh;
  fresh.reserve(new_bytes(pieces));
  std::size_t answer_at = 0;  // bytes of the answer the pieces so far make up
  std::size_t held_at = 0;    // a byte of the held answer, and its UTF-16 place
  std::size_t held_units = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const AnswerPiece& piece = pieces[i];
    const std::size_t units = utf16_units(answer.substr(answer_at, piece.size));
    if (i > 0) head += ',';
    if (piece.from_held) {
      held_units += utf16_units(held.substr(held_at, piece.at - held_at));
      head += '[';
      append_number(head, held_units);
      head += ',';
      append_number(head, units);
      head += ']';
      held_at = piece.at + piece.size;
      held_units += units;
    } else {
      append_number(head, units);
      fresh.append(answer.substr(piece.at, piece.size));
    }
    answer_at += piece.size;
  }
  head += "]}\n";
  head += fresh;
  return head;
}

}  // namespace

std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t i = 0;
  // Eight ASCII bytes at a time: most answers are all ASCII.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (i + 8 <= utf8.size()) {
    std::uint64_t word;
    std::memcpy(&word, utf8.data() + i, 8);
    if ((word & kHighBits) != 0) break;
    units += 8;
    i += 8;
  }
  for (; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) ++units;  // a character starts here
    if (c >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

std::vector<AnswerPiece> answer_pieces(std::string_view answer, std::string_view held) {
  std::vector<AnswerPiece> pieces;
  std::size_t a = 0;      // in the answer
  std::size_t h = 0;      // in the held answer
  std::size_t fresh = 0;  // where the answer's bytes not yet in a piece start
  // The bytes compared and searched beyond the shared runs taken: a few passes over the answer.
  std::size_t budget = 2 * answer.size();
  auto take_fresh = [&](std::size_t end) {
    if (end > fresh) pieces.push_back({false, fresh, end - fresh});
  };
  while (a < answer.size() && h < held.size() && budget > 0) {
    std::size_t same = same_length(answer.substr(a), held.substr(h));
    // A run ends before a character it would cut.
    while (same > 0 && a + same < answer.size() && continues_character(answer[a + same])) --same;
    if (same >= kShortestShared || (same > 0 && a + same == answer.size())) {
      take_fresh(a);
      pieces.push_back({true, h, same});
      a += same;
      h += same;
      fresh = a;
      continue;
    }
    budget -= std::min(budget, same + 1);
    // Where the two meet again. Something was put into the answer here: the held text from h comes
    // back further on in the answer.
    if (h + kAnchor <= held.size()) {
      const std::size_t at = find_within(answer, a + 1, held.substr(h, kAnchor), budget);
      if (at != std::string_view::npos) {
        a = at;
        continue;
      }
    }
    // Something of the held text is gone: the answer from a comes further on in the held text.
    if (a + kAnchor <= answer.size()) {
      const std::size_t at = find_within(held, h + 1, answer.substr(a, kAnchor), budget);
      if (at != std::string_view::npos) {
        h = at;
        continue;
      }
    }
    // Something was changed: the held text a little further on comes back in the answer.
    std::size_t past = h + kAnchor;
    while (past < held.size() && continues_character(held[past])) ++past;
    if (past + kAnchor <= held.size()) {
      const std::size_t at = find_within(answer, a + 1, held.substr(past, kAnchor), budget);
      if (at != std::string_view::npos) {
        a = at;
        h = past;
        continue;
      }
    }
    break;
  }
  take_fresh(answer.size());
  return pieces;
}

std::shared_ptr<const std::string> HeldAnswers::find(std::string_view command,
                                                     std::string_view id) {
  std::lock_guard lock(mu_);
  for (const Kept& kept : kept_) {
    if (kept.command == command && kept.id == id) return kept.text;
  }
  return nullptr;
}

std::string HeldAnswers::keep(std::string_view command, std::shared_ptr<const std::string> text) {
  std::lock_guard lock(mu_);
  std::string id = std::to_string(next_id_++);
  const std::size_t same_command = static_cast<std::size_t>(std::count_if(
      kept_.begin(), kept_.end(), [&](const Kept& k) { return k.command == command; }));
  if (same_command >= kKeptPerCommand) {
    auto oldest = std::find_if(kept_.begin(), kept_.end(),
                               [&](const Kept& k) { return k.command == command; });
    kept_bytes_ -= oldest->text->size();
    kept_.erase(oldest);
  }
  kept_bytes_ += text->size();
  kept_.push_back({std::string(command), id, std::move(text)});
  while (kept_.size() > 1 && kept_bytes_ > kKeptBytes) {
    kept_bytes_ -= kept_.front().text->size();
    kept_.pop_front();
  }
  return id;
}

std::string HeldAnswers::reply(std::string_view command, std::string_view held,
                               std::string answer) {
  if (answer.size() < kSmallestHeld) return answer;
  const std::shared_ptr<const std::string> base = held.empty() ? nullptr : find(command, held);
  std::vector<AnswerPiece> pieces;
  // Told in parts only when that leaves out most of it.
  if (base) pieces = answer_pieces(answer, *base);
  if (!base || new_bytes(pieces) * 2 > answer.size()) pieces = {{false, 0, answer.size()}};
  auto text = std::make_shared<const std::string>(std::move(answer));
  const std::string id = keep(command, text);
  return parts_reply(id, *text, base ? std::string_view(*base) : std::string_view(), pieces);
}

}  // namespace quarvel::webview
