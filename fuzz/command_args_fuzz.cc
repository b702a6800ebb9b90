// The argument decoder of every command row. The input is a command name on its first line (a name
// that is no command picks a row by the input's size) and the call's arguments as JSON after it. Each
// call is answered exactly once, within a bound: a resolution with JSON, or a rejection with a text
// that is neither empty nor an escaped exception. git is kept off PATH and the calls run in a folder
// of their own, so a call that gets past its decoder fails at once without touching anything.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "command/call.h"
#include "command/runtime.h"
#include "fuzz_check.h"
#include "main/command_table.h"

namespace {

struct Answer {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  bool resolved = false;
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto home =
      std::filesystem::temp_directory_path() / ("quarvel-fuzz-args-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "empty-path");
  setenv("HOME", home.c_str(), 1);
  setenv("PATH", (home / "empty-path").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  std::filesystem::current_path(home);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quarvel::Runtime rt(2);
  const auto rows = quarvel::async_commands();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view name = input.substr(0, newline);
  const std::string_view json = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  const quarvel::CommandRow* row = &rows[size % rows.size()];
  for (const auto& r : rows) {
    if (r.name == name) row = &r;
  }
  quarvel::Json args = quarvel::Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;

  auto answer = std::make_shared<Answer>();
  quarvel::CommandResponder responder([answer](bool resolved, std::string text) {
    std::lock_guard lock(answer->mu);
    ++answer->count;
    answer->resolved = resolved;
    answer->text = std::move(text);
    answer->cv.notify_all();
  });
  row->entry(quarvel::CommandCall{std::string(row->name), std::move(args), false, responder}, rt);
  std::unique_lock lock(answer->mu);
  FUZZ_CHECK(
      answer->cv.wait_for(lock, std::chrono::seconds(30), [&] { return answer->count > 0; }));
  FUZZ_CHECK(answer->count == 1);
  if (answer->resolved) {
    FUZZ_CHECK(quarvel::Json::accept(answer->text));
  } else {
    FUZZ_CHECK(!answer->text.empty());
    FUZZ_CHECK(!answer->text.starts_with("internal error"));
  }
  return 0;
}
