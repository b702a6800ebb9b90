#include "command/entry.h"

namespace quarvel::detail {

std::string panic_text(std::uint64_t task_id, const std::exception* e) {
  std::string text = "internal error: task " + std::to_string(task_id) + " panicked";
  if (e) {
    text += " with message ";
    append_json_string(text, e->what());
  }
  return text;
}

}  // namespace quarvel::detail
