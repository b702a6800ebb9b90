// quarvel-invoke NAME [JSON]: hands one call to the real dispatcher, as the page's call would
// arrive, waits for its answer and prints it (the JSON on standard output, exit 0; or the rejection
// on standard error, exit 1).

#include <csignal>
#include <future>
#include <iostream>
#include <string>

#include "command/runtime.h"
#include "main/app_handle.h"
#include "main/dispatcher.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: quarvel-invoke NAME [JSON]\n";
    return 2;
  }
  quarvel::Json args = quarvel::Json::object();
  if (argc == 3) {
    try {
      args = quarvel::Json::parse(argv[2]);
    } catch (const quarvel::Json::exception& e) {
      // Any refusal of the JSON reader: a syntax error, and a number out of range such as 1e400.
      std::cerr << "quarvel-invoke: the arguments are not JSON: " << e.what() << "\n";
      return 2;
    }
  }

  std::promise<std::pair<bool, std::string>> answer;
  auto answered = answer.get_future();
  quarvel::CommandResponder responder([&answer](bool resolved, std::string text) {
    answer.set_value({resolved, std::move(text)});
  });

  const quarvel::AppHandle app = quarvel::AppHandle::from_environment();
  quarvel::Runtime runtime;
  quarvel::CommandCall call{argv[1], std::move(args), false, responder};
  if (!quarvel::invoke_handler(std::move(call), app, runtime)) {
    std::cerr << quarvel::command_not_found(argv[1]) << "\n";
    return 1;
  }
  auto [resolved, text] = answered.get();
  if (resolved) {
    std::cout << text << "\n";
    return 0;
  }
  std::cerr << text << "\n";
  return 1;
}
