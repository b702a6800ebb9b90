// The line-staging rebuild, with an oracle. The input describes a hunk as git writes one (context,
// removed and added lines, removals first in each block of changes, "\ No newline at end of file"
// after the last line of a side that has no final newline) and a selection of its line numbers. The
// rebuilt body is then applied here as git's apply would: forward to the old side (staging), reversed
// to the new side (unstaging, discarding). It must apply to that side exactly, and the result must be
// exactly the lines the selection asks for, each ending in a line feed except where the file ends
// without one: no line joined to the next.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "git/commands/line_staging.h"

namespace {

enum class Kind { context, removed, added };

struct Op {
  Kind kind;
  std::string text;
  std::uint64_t number = 0;  // its line number in the hunk
};

struct Line {
  std::string text;
  bool eol = true;
  bool operator==(const Line&) const = default;
};

constexpr const char* kTexts[] = {"a", "b", "c", "", "-x", "+y", "\\ z", "a\r", " "};

std::vector<Op> git_order(std::vector<Op> ops) {
  // In each block of changes git writes the removed lines before the added ones.
  std::vector<Op> out;
  std::vector<Op> added;
  for (auto& op : ops) {
    if (op.kind == Kind::added) {
      added.push_back(std::move(op));
      continue;
    }
    if (op.kind == Kind::context) {
      for (auto& a : added) out.push_back(std::move(a));
      added.clear();
    }
    out.push_back(std::move(op));
  }
  for (auto& a : added) out.push_back(std::move(a));
  return out;
}

// The body's lines on one side (old: context and removed; new: context and added).
std::vector<Line> side_of(std::string_view body, bool old_side) {
  std::vector<Line> lines;
  bool previous_on_side = false;
  bool first = true;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every written line ends with a line feed
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    if (first) {
      first = false;
      continue;
    }
    FUZZ_CHECK(!line.empty());
    const char sign = line.front();
    if (sign == '\\') {
      if (previous_on_side) lines.back().eol = false;
      continue;
    }
    FUZZ_CHECK(sign == ' ' || sign == '-' || sign == '+');
    previous_on_side = sign == ' ' || (sign == '-') == old_side;
    if (previous_on_side) lines.push_back({std::string(line.substr(1)), true});
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool old_no_eol = input.ConsumeBool();
  const bool new_no_eol = input.ConsumeBool();
  const bool forward = input.ConsumeBool();
  std::vector<Op> ops;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 10);
  for (std::size_t i = 0; i < count; ++i) {
    const auto kind = static_cast<Kind>(input.ConsumeIntegralInRange(0, 2));
    ops.push_back(
        {kind, kTexts[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kTexts) - 1)]});
  }
  ops = git_order(std::move(ops));
  // A line both sides share carries the marker only when it ends both sides and neither side has a
  // final line feed; otherwise git writes it as removed and added again.
  std::optional<std::size_t> last_old, last_new;
  for (bool again = true; again;) {
    again = false;
    last_old.reset();
    last_new.reset();
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].kind != Kind::added) last_old = i;
      if (ops[i].kind != Kind::removed) last_new = i;
    }
    for (std::size_t i = 0; i < ops.size() && !again; ++i) {
      if (ops[i].kind != Kind::context) continue;
      const bool old_marker = old_no_eol && last_old == i;
      const bool new_marker = new_no_eol && last_new == i;
      const bool shared_end = old_marker && new_marker;
      if ((old_marker || new_marker) && !shared_end) {
        Op added = ops[i];
        added.kind = Kind::added;
        ops[i].kind = Kind::removed;
        ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(i) + 1, added);
        ops = git_order(std::move(ops));
        again = true;
      }
    }
  }

  // The hunk as git writes it, numbering each line (markers included).
  std::size_t old_count = 0, new_count = 0;
  for (const auto& op : ops) {
    old_count += op.kind != Kind::added;
    new_count += op.kind != Kind::removed;
  }
  std::string hunk =
      "@@ -1," + std::to_string(old_count) + " +1," + std::to_string(new_count) + " @@";
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    auto& op = ops[i];
    op.number = ++number;
    hunk += '\n';
    hunk += op.kind == Kind::context ? ' ' : op.kind == Kind::removed ? '-' : '+';
    hunk += op.text;
    const bool marker = (old_no_eol && last_old == i) || (new_no_eol && last_new == i);
    if (marker) {
      ++number;
      hunk += "\n\\ No newline at end of file";
    }
  }
  std::set<std::uint64_t> selected;
  for (std::uint64_t n = 0; n <= number + 1 && input.remaining_bytes() > 0; ++n) {
    if (input.ConsumeBool()) selected.insert(n);
  }

  const auto direction =
      forward ? quarvel::LineDirection::forward : quarvel::LineDirection::reversed;
  const auto body = quarvel::rebuild_hunk(hunk, selected, direction);
  // QUARVEL_FUZZ_SHOW=1 with one input prints the case (to read a saved crash).
  if (std::getenv("QUARVEL_FUZZ_SHOW")) {
    std::fprintf(stderr, "%s\n--- hunk\n%s\n--- selected:", forward ? "forward" : "reversed",
                 hunk.c_str());
    for (auto n : selected) std::fprintf(stderr, " %llu", static_cast<unsigned long long>(n));
    std::fprintf(stderr, "\n--- body\n%s---\n", body ? body->c_str() : "(none)\n");
  }

  // A line that ends one side without a line feed while the other side goes on after it is one
  // line of the file, yet git writes it removed and added again, each half at the end of its own run
  // of the change. Unless it is kept on its base half and added on the other (then it is there
  // twice), the result holds it once, where it stands in the file: after the lines of the change
  // that come before it on either side.
  const auto has_marker = [&](std::size_t i) {
    return (ops[i].kind == Kind::removed && old_no_eol && last_old == i) ||
           (ops[i].kind == Kind::added && new_no_eol && last_new == i);
  };
  const auto without_cr = [](std::string_view text) {
    return text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
  };
  std::optional<std::pair<std::size_t, std::size_t>> split;  // its removed and added halves
  std::size_t block_first = 0, block_last = 0;
  for (std::size_t i = 0; i < ops.size() && !split; ++i) {
    if (!has_marker(i)) continue;
    block_first = i;
    while (block_first > 0 && ops[block_first - 1].kind != Kind::context) --block_first;
    block_last = i;
    while (block_last + 1 < ops.size() && ops[block_last + 1].kind != Kind::context) ++block_last;
    const Kind other = ops[i].kind == Kind::removed ? Kind::added : Kind::removed;
    for (std::size_t j = block_first; j <= block_last; ++j) {
      if (ops[j].kind == other && !has_marker(j) &&
          without_cr(ops[j].text) == without_cr(ops[i].text)) {
        split = ops[i].kind == Kind::removed ? std::pair{i, j} : std::pair{j, i};
        break;
      }
    }
  }
  constexpr std::size_t kJoined = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order;  // indices into ops, kJoined for the split line taken as one
  bool joined_in_result = false;
  std::size_t joined_base = 0, joined_kept = 0;
  if (split) {
    const std::size_t base = forward ? split->first : split->second;
    const std::size_t other = forward ? split->second : split->first;
    const bool base_selected = selected.contains(ops[base].number);
    const bool other_selected = selected.contains(ops[other].number);
    if (!(base_selected || !other_selected)) split.reset();
    if (split) {
      joined_base = base;
      joined_kept = base_selected ? other : base;
      joined_in_result = !base_selected || other_selected;
    }
  }
  if (split) {
    const auto take = [&](Kind kind, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        if (ops[i].kind == kind) order.push_back(i);
      }
    };
    for (std::size_t i = 0; i < block_first; ++i) order.push_back(i);
    take(Kind::removed, block_first, split->first);
    take(Kind::added, block_first, split->second);
    order.push_back(kJoined);
    take(Kind::removed, split->first + 1, block_last + 1);
    take(Kind::added, split->second + 1, block_last + 1);
    for (std::size_t i = block_last + 1; i < ops.size(); ++i) order.push_back(i);
  } else {
    for (std::size_t i = 0; i < ops.size(); ++i) order.push_back(i);
  }

  // What the selection asks for.
  bool any_change = false;
  for (const auto& op : ops) {
    if (op.kind != Kind::context && selected.contains(op.number)) any_change = true;
  }
  std::vector<Line> source, expected;
  std::vector<bool> expected_own_eol;
  std::optional<bool> expected_last_eol;
  for (const std::size_t i : order) {
    if (i == kJoined) {
      source.push_back({ops[joined_base].text, !has_marker(joined_base)});
      if (!joined_in_result) continue;
      const bool eol = !has_marker(joined_kept);
      expected.push_back({ops[joined_kept].text, true});
      expected_own_eol.push_back(eol);
      expected_last_eol = eol;
      continue;
    }
    const auto& op = ops[i];
    const bool is_selected = selected.contains(op.number);
    const bool on_old = op.kind != Kind::added;
    const bool on_new = op.kind != Kind::removed;
    const bool eol_old = !(old_no_eol && last_old == i);
    const bool eol_new = !(new_no_eol && last_new == i);
    // Staging applies to the old side; unstaging and discarding to the new one.
    if (forward ? on_old : on_new) source.push_back({op.text, forward ? eol_old : eol_new});
    bool kept;
    if (op.kind == Kind::context) {
      kept = true;
    } else if (forward) {
      kept = op.kind == Kind::removed ? !is_selected : is_selected;
    } else {
      kept = op.kind == Kind::removed ? is_selected : !is_selected;
    }
    if (!kept) continue;
    expected.push_back({op.text, true});
    expected_own_eol.push_back(op.kind == Kind::added ? eol_new : eol_old);
    // The last line's end is certain when it is the last of the side it comes from and that side is
    // the one the result is rebuilt towards, or a line both sides share.
    if (op.kind == Kind::context) {
      expected_last_eol = eol_old;
    } else if (is_selected) {
      expected_last_eol = op.kind == Kind::added ? eol_new : eol_old;
    } else {
      expected_last_eol.reset();
    }
  }
  if (!any_change) {
    FUZZ_CHECK(!body);
    return 0;
  }
  FUZZ_CHECK(body);
  FUZZ_CHECK(body->starts_with(hunk.substr(0, hunk.find('\n'))));
  // It applies: the side it starts from is exactly that side of the file.
  FUZZ_CHECK(side_of(*body, forward) == source);
  // The result: the selected lines, none joined to the next.
  auto result = side_of(*body, !forward);
  FUZZ_CHECK(result.size() == expected.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    // A line that ended its side without a line feed and gets one may take a carriage return
    // with it (the file's other lines have them), but never a second one.
    const bool gains_end = !expected_own_eol[i] && i + 1 < result.size();
    FUZZ_CHECK(result[i].text == expected[i].text ||
               (gains_end && !expected[i].text.ends_with('\r') &&
                result[i].text == expected[i].text + "\r"));
    if (i + 1 < result.size()) FUZZ_CHECK(result[i].eol);
  }
  if (!result.empty() && expected_last_eol) FUZZ_CHECK(result.back().eol == *expected_last_eol);
  return 0;
}
