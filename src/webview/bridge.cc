/*
 * Takes a JSON call from the page, checks it and sees that it is answered through its responder.
 * handle_message parses the text, asks check_call about the caller and the command, and passes the
 * call either to call_service, with the scopes the check gave, or to the commands_ handler.
 * call_service decodes the arguments and works through the desktop, the updater, the resources or
 * the channels. The check must come first, since call_service itself looks at scopes only when
 * opening a URL or a path. open_external_link goes through the same checks without a message from
 * the page.
 */
#include "webview/bridge.h"

#include <filesystem>

#include "command/args.h"

namespace quarvel {

namespace {

// Bytes that are not valid UTF-8, as a file name may hold, are replaced; with the default handler
// dump would throw on them. The -1 keeps the text on one line.
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string not_found(std::string_view command) { return command_not_found(command); }

// A null value gives the default options, and so does each field that is missing or null; a field
// of the wrong type fails the whole call.
Expected<PickOptions> decode_pick_options(const Json& value) {
  PickOptions options;
  if (value.is_null()) return options;
  if (!value.is_object()) return make_error(invalid_type(value, "struct OpenDialogOptions"));
  auto flag = [&](const char* key, bool& out) -> Status {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return ok_status();
    if (!it->is_boolean()) return make_error(invalid_type(*it, "a boolean"));
    out = it->get<bool>();
    return ok_status();
  };
  auto text = [&](const char* key, std::optional<std::string>& out) -> Status {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return ok_status();
    if (!it->is_string()) return make_error(invalid_type(*it, "a string"));
    // The title and the folder a dialog starts in would be cut at a NUL.
    if (auto refused = nul_text_detail(it->get_ref<const std::string&>())) {
      return make_error(std::move(*refused));
    }
    out = it->get<std::string>();
    return ok_status();
  };
  // The braces run all four decoders in this order before the loop starts, so with several bad
  // fields the first in the list is the one reported.
  for (Status s : {flag("directory", options.directory), flag("multiple", options.multiple),
                   text("title", options.title), text("defaultPath", options.default_path)}) {
    if (!s) return std::move(s).take_error();
  }
  return options;
}

// One bad item refuses the whole list, so a caller does not get a path with a part left out.
Expected<std::vector<std::string>> decode_text_list(const Json& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  for (const Json& item : value) {
    if (!item.is_string()) return make_error(invalid_type(item, "a string"));
    const std::string& part = item.get_ref<const std::string&>();
    // A joined path ends at a NUL wherever it is used.
    if (auto refused = nul_text_detail(part)) return make_error(std::move(*refused));
    out.push_back(part);
  }
  return out;
}

Expected<MessageOptions> decode_message(ArgReader& args, const Json& raw, bool question) {
  MessageOptions options;
  options.cancel = question;
  // All three are read before the single check, and the results are dereferenced only after
  // args.ok() has held.
  auto message = args.text("message");
  auto title = args.optional_text("title");
  auto kind = args.optional_text("kind");
  if (!args.ok()) return make_error(args.error());
  options.message = *message;
  options.title = *title;
  if (*kind) {
    if (**kind != "info" && **kind != "warning" && **kind != "error") {
      return make_error("invalid args `kind` for command `" +
                        std::string(question ? "confirm" : "message") + "`: unknown variant `" +
                        **kind + "`, expected one of `info`, `warning`, `error`");
    }
    options.kind = **kind;
  }
  // A message box may also ask: "OkCancel" buttons make it a question.
  if (auto buttons = raw.find("buttons");
      !question && buttons != raw.end() && buttons->is_string()) {
    // Only for "message": "confirm" is a question already. Any other button text leaves a plain
    // message, and a value that is not a string is ignored.
    options.cancel = buttons->get<std::string>() == "OkCancel";
  }
  return options;
}

Expected<int> decode_exit_code(const Json& value) {
  if (!value.is_number_integer()) return make_error(invalid_type(value, "i32"));
  // Read as 64 bits first, so that 2147483648 is seen to be above INT32_MAX and refused; read
  // straight into an int it would be changed to another number.
  const auto code = value.get<std::int64_t>();
  if (code < INT32_MIN || code > INT32_MAX) return make_error(invalid_type(value, "i32"));
  return static_cast<int>(code);
}

}  // namespace

void Bridge::handle_message(std::string_view text, const PageOrigin& origin,
                            CommandResponder responder) {
  // With exceptions off, broken JSON comes back as a discarded value, so it can be answered with a
  // rejection like a message that is no object.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
    responder.reject("invalid call: expected a JSON object");
    return;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    responder.reject("invalid call: missing field `cmd`");
    return;
  }
  std::string name = cmd->get<std::string>();
  Json args = Json::object();
  // Missing or null arguments become an empty object, so what follows can look up fields without a
  // case for null.
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) args = std::move(*it);

  const CallSite site{"main", "main", origin.own_page, origin.url};
  // Nothing is carried out before this check, and a refusal ends the call with the check's own
  // text.
  CheckOutcome outcome = check_call(capability_, name, site);
  if (auto* refused = std::get_if<Refused>(&outcome)) {
    responder.reject(refused->text);
    return;
  }
  if (auto held = message.find("held");
      origin.own_page && held != message.end() && held->is_string()) {
    // The responder is wrapped: a rejection goes to the page unchanged, a resolved answer first
    // passes through held_answers_ together with the command and the id the page gave. `page`
    // copies the old responder before the assignment replaces it. As both routes below use
    // `responder`, services and commands are covered alike.
    responder = CommandResponder([answers = held_answers_, command = name,
                                  held_id = held->get<std::string>(),
                                  page = responder](bool resolved, std::string answer) {
      if (!resolved) return page.reject(std::move(answer));
      page.resolve(answers->reply(command, held_id, std::move(answer)));
    });
  }
  if (auto* service = std::get_if<ToService>(&outcome)) {
    call_service(service->service, service->command, service->scopes,
                 CommandCall{service->command, std::move(args), false, responder});
    return;
  }
  // A false return means that the handler does not know the name and has not answered, so the
  // rejection is sent from here.
  if (!commands_(CommandCall{name, std::move(args), false, responder})) {
    responder.reject(command_not_found(name));
  }
}

// Each branch returns once it has answered the call or handed it on; whatever reaches the end is
// rejected as not found. A new branch must do the same, or the call would run on to that
// rejection.
void Bridge::call_service(const std::string& service, const std::string& command,
                          const std::vector<ScopeSet>& scopes, CommandCall call) {
  const CommandResponder& responder = call.responder;
  ArgReader args(call);

  if (service == "app" && command == "version") {
    responder.resolve(json_text(version_));
    return;
  }
  if (service == "path" && command == "join") {
    auto paths = args.custom<std::vector<std::string>>("paths", decode_text_list);
    if (!paths) return responder.reject(args.error());
    std::filesystem::path joined;
    // An absolute part replaces what came before it: on Linux "a" and "b" give "a/b", but "a" and
    // "/b" give "/b". An empty list gives an empty string.
    for (const std::string& part : *paths) joined /= part;
    responder.resolve(json_text(joined.string()));
    return;
  }
  if (service == "opener" && (command == "open_url" || command == "open_path")) {
    const bool url = command == "open_url";
    auto target = args.text(url ? "url" : "path");
    auto with = args.optional_text("with");
    if (!args.ok()) return responder.reject(args.error());
    // The target is held against the scopes before the desktop sees it; a refusal returns here
    // with nothing opened.
    Status allowed =
        url ? check_open_url(scopes, *target, *with) : check_open_path(scopes, *target, *with);
    if (!allowed) return responder.reject(allowed.error());
    Status opened = url ? desktop_.open_uri(*target) : desktop_.open_path(*target);
    if (!opened) return responder.reject(opened.error());
    responder.resolve("null");
    return;
  }
  if (service == "dialog" && command == "open") {
    std::optional<PickOptions> options = PickOptions{};
    if (call.args.is_object() && call.args.contains("options")) {
      options = args.custom<PickOptions>("options", decode_pick_options);
    }
    if (!options) return responder.reject(args.error());
    // The callback holds copies of the responder and of `multiple`, so it can run after this
    // function has returned and its locals are gone.
    desktop_.pick(*options, [responder, multiple = options->multiple](
                                std::optional<std::vector<std::string>> chosen) {
      if (!chosen || chosen->empty()) return responder.resolve("null");
      // The shape follows the request and not the number of paths: with `multiple` even one path
      // is sent as an array, without it the first path is sent as a plain string.
      if (multiple) return responder.resolve(json_text(Json(*chosen)));
      responder.resolve(json_text(chosen->front()));
    });
    return;
  }
  if (service == "dialog" && (command == "message" || command == "confirm")) {
    auto options = decode_message(args, call.args, command == "confirm");
    if (!options) return responder.reject(options.error());
    desktop_.message(*options, [responder](bool ok) { responder.resolve(ok ? "true" : "false"); });
    return;
  }
  // Without an updater, or when it returns false for the command, the call falls through to the
  // rejection at the end, as no later branch takes this service.
  if (service == "updater" && updater_ && updater_->call(command, call)) return;
  if (service == "resources" && command == "close") {
    auto rid = args.u64("rid");
    if (!rid) return responder.reject(args.error());
    resources_.close(*rid);
    responder.resolve("null");
    return;
  }
  if (service == "__channel__" && command == "fetch") {
    auto id = args.u64("id");
    if (!id) return responder.reject(args.error());
    // The responder is handed over with the id, so the answer is left to the channels.
    channels_.fetch(*id, responder);
    return;
  }
  if (service == "process" && command == "restart") {
    // Answered only when the new instance cannot be started; otherwise this one ends.
    Status restarted = desktop_.restart();
    if (!restarted) responder.reject(restarted.error());
    return;
  }
  if (service == "process" && command == "exit") {
    int code = 0;
    if (call.args.is_object() && call.args.contains("code")) {
      auto decoded = args.custom<int>("code", decode_exit_code);
      if (!decoded) return responder.reject(args.error());
      code = *decoded;
    }
    // No answer is sent on this path; a missing `code` exits with 0.
    desktop_.exit(code);
    return;
  }
  responder.reject(not_found(command));
}

// Asks for the same permission as a page's own "open_url" call, so a link cannot open what such a
// call could not. Returns false when the check sends the call anywhere but to a service, when the
// scopes do not allow the URL, or when the desktop fails to open it.
bool Bridge::open_external_link(std::string_view url) {
  const CallSite site{"main", "main", true, {}};
  CheckOutcome outcome = check_call(capability_, "plugin:opener|open_url", site);
  auto* service = std::get_if<ToService>(&outcome);
  if (!service || !check_open_url(service->scopes, url, std::nullopt)) return false;
  return static_cast<bool>(desktop_.open_uri(std::string(url)));
}

}  // namespace quarvel
