// The system's description of a failed call, in the form the page shows for file-system errors:
// "No such file or directory (os error 2)". One file per platform (os_error_posix.cc), as the
// process layer has.
#pragma once

#include <string>

namespace quarvel {

std::string os_error_text(int err);

}  // namespace quarvel
