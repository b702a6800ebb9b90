/*
 * Builds the rejection text for a body that threw; a null exception, from a non-std throw, leaves
 * the message out.
 */
#include "command/entry.h"

#include "json/json_text.h"
#include "util/text.h"

namespace quarvel::detail {

std::string panic_text(std::uint64_t task_id, const std::exception* e) {
  std::string text = "internal error: task " + std::to_string(task_id) + " panicked";
  if (e) {
    text += " with message ";
    text += debug_quote(decode_utf8_lossy(e->what()));
  }
  return text;
}

}  // namespace quarvel::detail
