#include "main/dispatcher.h"

#include "main/command_table.h"
#include "main/tour_marker.h"

namespace quarvel {

bool invoke_handler(CommandCall call, const AppHandle& app, Runtime& rt) {
  const std::string_view name = call.name;
  // The shortest command names have 4 bytes, the longest 20.
  if (name.size() < 4 || name.size() > 20) return false;

  if (name == "check_tour_offered") {
    auto offered = check_tour_offered(app);
    if (offered) {
      call.responder.resolve(*offered ? "true" : "false");
    } else {
      call.responder.reject(offered.error());
    }
    return true;
  }
  if (name == "mark_tour_offered") {
    auto marked = mark_tour_offered(app);
    if (marked) {
      call.responder.resolve("null");
    } else {
      call.responder.reject(marked.error());
    }
    return true;
  }

  for (const auto& row : async_commands()) {
    if (row.name.size() == name.size() && row.name == name) {
      const CommandEntry entry = row.entry;
      rt.spawn([entry, &rt, call = std::move(call)]() mutable {
        // An entry that fails while it decodes or starts its body still answers its own call.
        const CommandResponder responder = call.responder;
        try {
          entry(std::move(call), rt);
        } catch (const std::exception& e) {
          responder.reject(detail::panic_text(rt.next_task_id(), &e));
        } catch (...) {
          responder.reject(detail::panic_text(rt.next_task_id(), nullptr));
        }
      });
      return true;
    }
  }
  return false;
}

}  // namespace quarvel
