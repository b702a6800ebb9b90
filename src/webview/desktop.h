// What the framework's services need of the desktop: a file or folder picker, message boxes, the
// system's default handlers, and the process itself. The window layer implements it; tests give a fake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/expected.h"

namespace quarvel {

struct PickOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// A message box: "Ok" alone, or "Ok" and "Cancel" for a question.
struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
  bool cancel = false;        // offer "Cancel" beside "Ok"
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows the picker over the window and calls done on the main thread once: the chosen paths, or
  // nothing when the user cancelled.
  using PickDone = std::function<void(std::optional<std::vector<std::string>>)>;
  virtual void pick(const PickOptions& options, PickDone done) = 0;
  // Opens an address, or a file or folder, with the system's default handler.
  virtual Status open_uri(const std::string& uri) = 0;
  virtual Status open_path(const std::string& path) = 0;
  // Shows a message box over the window and calls done on the main thread once: true for "Ok",
  // false for "Cancel" or when the box was closed otherwise.
  using MessageDone = std::function<void(bool)>;
  virtual void message(const MessageOptions& options, MessageDone done) = 0;
  // Starts a new instance of the program (the executable file as it is now, with the same
  // arguments) and ends this one; fails, leaving this one running, when it cannot be started. exit
  // ends the program with the code.
  virtual Status restart() = 0;
  virtual void exit(int code) = 0;
};

}  // namespace quarvel
