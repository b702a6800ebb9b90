// The table of the program's own commands: each name and the entry that answers it.
#pragma once

#include <span>
#include <string_view>

#include "command/entry.h"

namespace quarvel {

struct CommandRow {
  std::string_view name;
  CommandEntry entry;
};

// Every command that runs on the runtime (all but the two tour-marker commands).
std::span<const CommandRow> async_commands();

}  // namespace quarvel
