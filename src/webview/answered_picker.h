// A desktop whose folder picker is answered from a file instead of by a person, for the end-to-end
// tests. The program uses it only when started with --automation and QUARVEL_AUTOMATION_PICKS names
// the file; every other service goes to the real desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/desktop.h"

namespace quarvel {

// The environment variable that names the answers file.
inline constexpr const char* kAutomationPicksVariable = "QUARVEL_AUTOMATION_PICKS";

// The picker's answer written in the file: one chosen path per line (a carriage return before a line
// feed is dropped, empty lines are skipped). A missing, unreadable or empty file means cancelled.
std::optional<std::vector<std::string>> read_picker_answer(const std::filesystem::path& file);

class AnsweredPicker final : public Desktop {
 public:
  AnsweredPicker(Desktop& real, std::filesystem::path answers)
      : real_(real), answers_(std::move(answers)) {}

  // Reads the file at each pick, so a test can change the answer between two picks.
  void pick(const PickOptions& options, PickDone done) override;
  void message(const MessageOptions& options, MessageDone done) override {
    real_.message(options, std::move(done));
  }
  Status open_uri(const std::string& uri) override { return real_.open_uri(uri); }
  Status open_path(const std::string& path) override { return real_.open_path(path); }
  Status restart() override { return real_.restart(); }
  void exit(int code) override { real_.exit(code); }

 private:
  Desktop& real_;
  std::filesystem::path answers_;
};

}  // namespace quarvel
