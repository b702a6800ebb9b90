/*
 * Parses the answers file into a list of paths and hands it to the pick's callback before pick
 * returns, so no dialog opens and nothing is waited for.
 */
#include "webview/answered_picker.h"

#include <fstream>

namespace quarvel {

std::optional<std::vector<std::string>> read_picker_answer(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> paths;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

void AnsweredPicker::pick(const PickOptions& options, PickDone done) {
  auto chosen = read_picker_answer(answers_);
  // The list holds at least one path here, so resize(1) can only cut it.
  if (chosen && !options.multiple) chosen->resize(1);
  done(std::move(chosen));
}

}  // namespace quarvel
