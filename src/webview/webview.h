// The window layer: one window with one embedded browser view that shows the program's own page,
// served from memory under its own URI scheme, and carries the page's calls in and their answers
// out. This header is the whole interface: no GTK or WebKit type crosses it.
//
// The page's origin is quarvel://localhost. The view navigates only within it: any other address,
// in any frame, is refused, and a link the user follows out of the page goes to PageHost's
// external_link (the program hands it to the system's browser). Calls arrive as text through the
// script message handler "quarvel" (see README.md in this folder for the protocol).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/expected.h"
#include "webview/desktop.h"

namespace quarvel::webview {

inline constexpr std::string_view kScheme = "quarvel";
inline constexpr std::string_view kHost = "localhost";
inline constexpr std::string_view kMessageHandler = "quarvel";

struct WindowOptions {
  std::string title;
  int width = 0, height = 0;                // the first size
  int min_width = 0, min_height = 0;        // the window never gets smaller
  std::span<const std::uint8_t> icon_rgba;  // used in place, must outlive the window
  int icon_width = 0, icon_height = 0;
  std::string start_path = "/";    // the page the view loads first, within the origin
  std::filesystem::path data_dir;  // the view's website data (local storage)
  std::filesystem::path cache_dir;
  std::string content_security_policy;  // sent with every page response
  std::string page_script;  // a script the view injects into every page at document start
  bool automation = false;  // let a WebDriver session drive the view (tests only)
  // Composite the page's layers through OpenGL (the engine's default). Off, the view paints in its own
  // process on the processor alone.
  bool gpu_compositing = true;
  // Automation only: message boxes are not shown but written, one JSON line each ({"kind", "title",
  // "message", "question"}), to shown.jsonl in this folder, and answered from the file answer there
  // ("cancel" presses Cancel; anything else, or no file, presses Ok).
  std::filesystem::path automation_dialogs;
  std::string app_name;  // reported to an automation session
  unsigned version_major = 0, version_minor = 0, version_micro = 0;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Settles one call: resolve with a JSON text, or reject with a text. May be called from any thread,
// at most once; the layer answers the page on the main thread.
using Answer = std::function<void(bool resolved, std::string text)>;

// What the program gives the view.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // A request for the page's origin: the path as it appears in the address (still escaped).
  virtual Response serve(std::string_view path) = 0;
  // One call from the page. own_page: the top document is the program's own page.
  virtual void message(std::string text, bool own_page, std::string page_url, Answer answer) = 0;
  // The user followed a link out of the page.
  virtual void external_link(std::string url) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts the toolkit and builds the window and its view (not shown yet). Fails when there is no
  // display.
  static Expected<std::unique_ptr<Shell>> create(int* argc, char*** argv,
                                                 const WindowOptions& options);
  // The desktop services, bound to this window (dialogs open over it).
  virtual Desktop& desktop() = 0;
  // Shows the window, loads the page and runs the event loop until the window closes or the
  // program ends by a desktop service. Returns the exit code.
  virtual int run(PageHost& host) = 0;
};

}  // namespace quarvel::webview
