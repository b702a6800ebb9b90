// The frame every command entry follows: decode the arguments (ArgReader), run the body on the
// blocking pool, answer once with the body's JSON or its error text.
//
//   void commit_entry(CommandCall call, Runtime& rt) {
//     ArgReader args(call);
//     auto repo_path = args.text("repoPath");
//     auto message = args.text("message");
//     if (!args.ok()) return reject_arguments(call, args);
//     run_body(std::move(call), rt, [repo_path = std::move(*repo_path),
//                                    message = std::move(*message)] {
//       return commit_blocking(repo_path, message);
//     });
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "command/args.h"
#include "command/call.h"
#include "command/runtime.h"
#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

// A command entry: started by the dispatcher as a task on the runtime's workers.
using CommandEntry = void (*)(CommandCall call, Runtime& rt);

// Answer writers for the plain kinds; records provide write_json(JsonOut&, const Record&) beside them.
inline void write_json(JsonOut& out, const std::string& text) { out.str(text); }
inline void write_json(JsonOut& out, bool value) { out.boolean(value); }
inline void write_json(JsonOut& out, Unit) { out.null(); }
template <class T>
void write_json(JsonOut& out, const std::vector<T>& list) {
  out.begin_array();
  for (const auto& element : list) write_json(out, element);
  out.end_array();
}
template <class T>
void write_json(JsonOut& out, const std::optional<T>& value) {
  if (value) {
    write_json(out, *value);
  } else {
    out.null();
  }
}

template <class T>
std::string answer_json(const T& value) {
  JsonOut out;
  write_json(out, value);
  return out.take();
}

inline void reject_arguments(const CommandCall& call, const ArgReader& args) {
  call.responder.reject(args.error());
}

namespace detail {

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<Expected<T>> : std::true_type {};

std::string panic_text(std::uint64_t task_id, const std::exception* e);

// Resolves with the value's JSON or rejects with its error text; a value the writer refuses rejects
// with "JSON error: {}".
template <class R>
void answer_result(const CommandResponder& responder, const R& result) {
  try {
    if constexpr (IsExpected<R>::value) {
      if (!result.has_value()) {
        responder.reject(result.error());
        return;
      }
      responder.resolve(answer_json(result.value()));
    } else {
      responder.resolve(answer_json(result));
    }
  } catch (const std::exception& e) {
    responder.reject(std::string("JSON error: ") + e.what());
  }
}

}  // namespace detail

// Runs body() on the blocking pool and answers the call from a worker thread with its result.
// body returns T or Expected<T>; an exception escaping it answers "internal error: task N panicked...".
template <class Body>
void run_body(CommandCall call, Runtime& rt, Body body) {
  const std::uint64_t task_id = rt.next_task_id();
  const CommandResponder responder = call.responder;  // copies share the one answer
  try {
    rt.spawn_blocking([responder, body = std::move(body), &rt, task_id]() mutable {
      using R = std::invoke_result_t<Body&>;
      try {
        auto result = std::make_shared<R>(body());
        rt.spawn([responder, result] { detail::answer_result(responder, *result); });
      } catch (const std::exception& e) {
        std::string text = detail::panic_text(task_id, &e);
        rt.spawn([responder, text = std::move(text)] { responder.reject(text); });
      } catch (...) {
        std::string text = detail::panic_text(task_id, nullptr);
        rt.spawn([responder, text = std::move(text)] { responder.reject(text); });
      }
    });
  } catch (const std::exception& e) {
    // No thread could be started for the body.
    responder.reject(detail::panic_text(task_id, &e));
  }
}

}  // namespace quarvel
