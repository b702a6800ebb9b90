// The program's entry: builds the static context on a thread of its own, then opens the window and
// runs its event loop until the window closes.
//
// The only argument read is --automation, which lets a WebDriver session drive the window (the
// end-to-end tests); it opens a local port and is never used otherwise. Under automation, and only
// then, QUARVEL_AUTOMATION_PICKS may name a file that answers the folder picker in a person's place,
// and QUARVEL_AUTOMATION_DIALOGS a folder through which the tests answer the message boxes
// (webview.h).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "command/runtime.h"
#include "main/app_context.h"
#include "main/app_handle.h"
#include "main/build_settings.h"
#include "main/dispatcher.h"
#include "util/platform.h"
#include "webview/answered_picker.h"
#include "webview/bridge.h"
#include "webview/page_script.h"
#include "webview/updater.h"
#include "webview/webview.h"

namespace quarvel {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "creator of the generated context";  // the OS keeps 15

// Served with every page response: only the program's own scripts run.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; frame-src 'none'; frame-ancestors 'none'; form-action 'none'";

struct ContextJob {
  const AssetTable* assets;
  std::optional<Expected<AppContext>> result;
};

void context_thread_main(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result.emplace(build_app_context(*job->assets));
}

// Builds the context on its own thread with an 8 MiB stack; ends the process on failure.
AppContext build_context_on_thread() {
  ContextJob job{&EMBEDDED_ASSETS, std::nullopt};
  if (Status ran = run_on_own_thread(kContextThreadName, kContextStack, context_thread_main, &job);
      !ran) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().c_str());
    std::exit(101);
  }
  if (!job.result || !*job.result) {
    if (job.result) std::fprintf(stderr, "%s\n", job.result->error().c_str());
    std::fputs("the generated context failed (panicked) while creating\n", stderr);
    std::exit(101);
  }
  return std::move(*job.result).value();
}

std::filesystem::path cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");  // NOLINT(concurrency-mt-unsafe): start-up
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg) / kAppIdentifier;
  }
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe): start-up
  return std::filesystem::path(home ? home : "/tmp") / ".cache" / kAppIdentifier;
}

// The updater's settings: its configuration section, the running version, the executable file a
// package replaces and the folder downloads are kept in while they are checked.
Expected<UpdaterSettings> updater_settings(const AppContext& context) {
  auto section = context.config.plugin_settings.find("updater");
  auto config = read_updater_config(section == context.config.plugin_settings.end() ? Json(nullptr)
                                                                                    : *section);
  if (!config) return make_error("the updater's configuration: " + config.error());
  UpdaterSettings settings;
  settings.config = std::move(*config);
  settings.current_version = context.package_info.version;
  std::error_code ec;
  settings.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  settings.download_root = cache_dir() / "updates";
  settings.http.user_agent = context.config.product_name + "/" + context.config.version;
  // Test builds only: certificates to trust for the update feed instead of the system's.
  settings.http.ca_file = build_update_ca_file();
  return settings;
}

class Page final : public webview::PageHost {
 public:
  Page(const AppContext& context, Bridge& bridge) : context_(context), bridge_(bridge) {}

  webview::Response serve(std::string_view path) override {
    const EmbeddedAsset* asset = resolve_asset(*context_.assets, path);
    if (!asset) return {404, "text/plain; charset=utf-8", "not found"};
    auto body = decompress_asset(*asset);
    if (!body) return {500, "text/plain; charset=utf-8", body.error()};
    return {200, std::string(content_type_for(asset->key)), std::move(*body)};
  }

  void message(std::string text, bool own_page, std::string page_url,
               webview::Answer answer) override {
    bridge_.handle_message(text, PageOrigin{own_page, std::move(page_url)},
                           CommandResponder(std::move(answer)));
  }

  void external_link(std::string url) override { bridge_.open_external_link(url); }

 private:
  const AppContext& context_;
  Bridge& bridge_;
};

int run(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bool automation = false;
  for (int i = 1; i < argc; ++i)
    automation = automation || std::strcmp(argv[i], "--automation") == 0;

  const AppContext context = build_context_on_thread();
  const AppHandle app = AppHandle::from_environment();
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "quarvel: %s\n", data_dir.error().c_str());
    return 1;
  }

  const WindowDefinition& main_window = context.config.windows.front();
  webview::WindowOptions options;
  options.title = main_window.title;
  options.width = static_cast<int>(main_window.width);
  options.height = static_cast<int>(main_window.height);
  options.min_width = static_cast<int>(main_window.min_width);
  options.min_height = static_cast<int>(main_window.min_height);
  options.icon_rgba = context.default_window_icon.rgba;
  options.icon_width = static_cast<int>(context.default_window_icon.width);
  options.icon_height = static_cast<int>(context.default_window_icon.height);
  options.start_path = "/" + main_window.url;
  options.data_dir = *data_dir / "webview";
  options.cache_dir = cache_dir();
  options.content_security_policy = kContentSecurityPolicy;
  options.page_script =
      std::string(webview::kDialogScript) + std::string(webview::kLinkClickScript);
  options.automation = automation;
  // The page is flat: rows, text and vector drawings with soft glows. Composited through OpenGL, each
  // glow and moving piece gets a layer of its own; where OpenGL runs on the processor (no graphics
  // driver, a virtual machine, a remote desktop) that made the first repository view take a second to
  // appear and hovering a long history drop to a few frames a second, at twice the memory. Painted
  // directly, the same page keeps its frames under 35 ms in the graph benchmark (bench/graph_view.mjs).
  options.gpu_compositing = false;
  if (automation) {
    const char* dialogs =
        std::getenv("QUARVEL_AUTOMATION_DIALOGS");  // NOLINT: start-up, tests only
    if (dialogs && *dialogs) options.automation_dialogs = dialogs;
  }
  options.app_name = "Quarvel";
  options.version_major = static_cast<unsigned>(context.package_info.version.major);
  options.version_minor = static_cast<unsigned>(context.package_info.version.minor);
  options.version_micro = static_cast<unsigned>(context.package_info.version.patch);

  auto shell = webview::Shell::create(&argc, &argv, options);
  if (!shell) {
    std::fprintf(stderr, "error while running Quarvel: %s\n", shell.error().c_str());
    return 101;
  }
  auto updater = updater_settings(context);
  if (!updater) {
    std::fprintf(stderr, "error while running Quarvel: %s\n", updater.error().c_str());
    return 101;
  }
  Runtime runtime;
  BridgeServices services{&runtime, std::move(*updater)};
  Desktop* desktop = &(*shell)->desktop();
  std::optional<AnsweredPicker> answered;
  if (automation) {
    const char* picks = std::getenv(kAutomationPicksVariable);
    if (picks && *picks) desktop = &answered.emplace(*desktop, picks);
  }
  Bridge bridge(
      context.capability, context.config.version,
      [&app, &runtime](CommandCall call) { return invoke_handler(std::move(call), app, runtime); },
      *desktop, std::move(services));
  Page page(context, bridge);
  const int code = (*shell)->run(page);
  // The window is gone. Let the view's context go so its processes wind down as before, then end here:
  // the runtime's destructor would wait for bodies still running (a push may take minutes), whose git
  // children are left to finish on their own.
  shell->reset();
  exit_now(code);
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  const int code = quarvel::run(argc, argv);
  // Git children and command threads still running are left to finish on their own: the process
  // ends now, as when the window closed.
  quarvel::exit_now(code);
}
