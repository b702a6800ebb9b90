// Windows child processes: CreateProcessW without a console window, pipes whose parent ends are not
// inherited, the child in a job object of its own so that a time-out ends everything it started,
// reader and writer threads that are never joined blindly.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "git/process.h"
#include "git/process_common.h"

namespace quarvel {
namespace {

constexpr DWORD kCreateNoWindow = 0x08000000;  // CREATE_NO_WINDOW
static_assert(kCreateNoWindow == CREATE_NO_WINDOW);

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// The system's description of an error code, as "The system cannot find the file specified.
// (os error 2)".
std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string out = narrow(message);
  if (out.empty()) out = "unknown error";
  return out + " (os error " + std::to_string(code) + ")";
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.release();
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  HANDLE* out() {
    reset();
    return &h_;
  }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    if (h_) ::CloseHandle(h_);
    h_ = nullptr;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

// Appends one argument quoted by the rules the C runtime's command-line parser (and
// CommandLineToArgvW) undoes: no quotes unless needed; inside quotes, backslashes are literal
// except before a double quote or the closing quote, where they are doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_quoted(line, program);
  for (const auto& arg : args) {
    line.push_back(L' ');
    append_quoted(line, widen(arg));
  }
  return line;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment without the variables the run replaces or removes (names are
// case-insensitive on Windows), then the run's own, sorted by name as CreateProcessW expects, as
// one block.
std::wstring environment_block(const ProcessSpec& spec) {
  const auto same = [](std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  std::vector<std::wstring> removed;
  removed.reserve(spec.removed_env.size());
  for (const auto& name : spec.removed_env) removed.push_back(widen(name));
  std::vector<std::wstring> entries;
  if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = inherited; *e; e += std::wcslen(e) + 1) {
      const std::wstring entry(e);
      // Entries such as "=C:=C:\dir" start with '=' and belong to no variable.
      const std::size_t eq = entry.find(L'=', 1);
      const std::wstring name = entry.substr(0, eq);
      const bool replaced = std::any_of(spec.env.begin(), spec.env.end(), [&](const auto& kv) {
        return same_name(name, widen(kv.first));
      });
      const bool is_removed =
          std::any_of(removed.begin(), removed.end(), [&](const std::wstring& pattern) {
            return names_variable(std::wstring_view(pattern), std::wstring_view(name), same);
          });
      if (!replaced && !is_removed) entries.push_back(entry);
    }
    ::FreeEnvironmentStringsW(inherited);
  }
  for (const auto& [name, value] : spec.env) entries.push_back(widen(name) + L"=" + widen(value));
  std::stable_sort(
      entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring na = a.substr(0, a.find(L'=', 1));
        const std::wstring nb = b.substr(0, b.find(L'=', 1));
        return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                      static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
      });
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

bool has_extension(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  const std::size_t sep = name.find_last_of(L"\\/");
  return dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep);
}

bool is_file(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Finds a program started by name in the folders of PATH, adding ".exe" when the name has no
// extension. The current folder is not searched: a program of that name lying in whatever folder
// the application runs in is never started by accident.
std::wstring find_program(const std::string& program) {
  std::wstring name = widen(program);
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  if (!has_extension(name)) name += L".exe";
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
      dir = dir.substr(1, dir.size() - 2);
    }
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
      if (is_file(dir + name)) return dir + name;
    }
    start = end + 1;
  }
  return {};
}

void read_all(HANDLE pipe, std::shared_ptr<CollectedOutput> c, bool is_out) {
  char chunk[65536];  // on the thread's own stack: nothing to allocate, nothing to throw
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(pipe, chunk, static_cast<DWORD>(sizeof chunk), &n, nullptr) || n == 0) {
      break;  // the end (ERROR_BROKEN_PIPE), or a read error: keep what was read
    }
    c->append(is_out, chunk, n);
  }
  ::CloseHandle(pipe);
  c->reader_done();
}

void write_all(HANDLE pipe, std::shared_ptr<const std::string> input) {
  std::size_t done = 0;
  while (done < input->size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input->size() - done, 1 << 20));
    DWORD n = 0;
    if (!::WriteFile(pipe, input->data() + done, chunk, &n, nullptr) || n == 0) break;  // ignored
    done += n;
  }
  ::CloseHandle(pipe);
}

// A pipe whose child end is inheritable and whose parent end is not.
bool make_pipe(Handle& parent, Handle& child, bool child_reads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &sa, 0)) return false;
  parent = Handle(child_reads ? write : read);
  child = Handle(child_reads ? read : write);
  return ::SetHandleInformation(parent.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// The attribute list that limits what the child inherits to its three standard handles, so that a
// run started at the same moment on another thread never inherits this run's pipe ends (which
// would keep them open long after this child ended).
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialised_ = true;
    if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      list_ = list;
    }
  }
  ~InheritList() {
    if (initialised_) {
      ::DeleteProcThreadAttributeList(
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  // Null when the system refused the list; the child then inherits every inheritable handle.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Ends the child and everything it started (through its job, when it has one), then waits for the
// child to be gone. Failures are ignored.
void terminate_and_wait(HANDLE process, HANDLE job) {
  if (job) ::TerminateJobObject(job, 1);
  ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, INFINITE);
}

}  // namespace

std::variant<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec) {
  if (spec_holds_nul(spec)) return ProcessError{ProcessFailure::start, kNulInArgumentText};
  const std::wstring program = find_program(spec.program);
  if (program.empty()) return ProcessError{ProcessFailure::start, error_text(ERROR_FILE_NOT_FOUND)};

  Handle out_read, out_write, err_read, err_write, in_parent, in_child;
  if (!make_pipe(out_read, out_write, false) || !make_pipe(err_read, err_write, false)) {
    return ProcessError{ProcessFailure::start, error_text(::GetLastError())};
  }
  if (spec.input) {
    if (!make_pipe(in_parent, in_child, true)) {
      return ProcessError{ProcessFailure::start, error_text(::GetLastError())};
    }
  } else {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    in_child = Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                    OPEN_EXISTING, 0, nullptr));
    if (!in_child) return ProcessError{ProcessFailure::start, error_text(::GetLastError())};
  }

  InheritList inherit({in_child.get(), out_write.get(), err_write.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in_child.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = inherit.get();

  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (spec.no_window) flags |= kCreateNoWindow;
  if (inherit.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;

  std::wstring line = command_line(program, spec.args);
  std::wstring env = environment_block(spec);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                        nullptr, &startup.StartupInfo, &info)) {
    return ProcessError{ProcessFailure::start, error_text(::GetLastError())};
  }
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // The child's ends belong to the child now.
  in_child.reset();
  out_write.reset();
  err_write.reset();

  // A job of its own, so that a time-out ends git and whatever it started. Without one (a system
  // that refuses nested jobs) only git itself is ended.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ::ResumeThread(thread.get());
  thread.reset();

  auto collected = std::make_shared<CollectedOutput>(spec.max_output_bytes, spec.on_output);
  // Whichever way the run returns, its caller is told no more of the output after it.
  struct StopTelling {
    CollectedOutput& collected;
    ~StopTelling() { collected.stop_telling(); }
  } stop_telling{*collected};
  try {
    if (spec.input) {
      auto input = std::make_shared<const std::string>(*spec.input);
      HANDLE pipe = in_parent.get();
      std::thread(write_all, pipe, std::move(input)).detach();
      in_parent.release();
    }
    std::thread(read_all, out_read.get(), collected, true).detach();
    out_read.release();
    std::thread(read_all, err_read.get(), collected, false).detach();
    err_read.release();
  } catch (...) {
    // No thread for a stream: end the child rather than leave it running, then let the failure end
    // the command.
    terminate_and_wait(process.get(), job.get());
    throw;
  }

  if (spec.before_timeout) spec.before_timeout();
  PollPacer pacer;  // the start instant: now, after all threads have started (and the wait above)
  for (;;) {
    const DWORD w = ::WaitForSingleObject(process.get(), 0);
    if (w == WAIT_FAILED) return ProcessError{ProcessFailure::wait, error_text(::GetLastError())};
    if (w == WAIT_OBJECT_0) {
      DWORD code = 1;
      if (!::GetExitCodeProcess(process.get(), &code)) {
        return ProcessError{ProcessFailure::wait, error_text(::GetLastError())};
      }
      ProcessOutput result;
      result.exit_code = static_cast<int>(code);
      collected->collect_after_exit(result, [&] {
        if (job) ::TerminateJobObject(job.get(), 1);
      });
      return result;
    }
    if (pacer.timed_out(spec.timeout_secs)) {
      // A child started without a console window cannot be sent a console control event, and git
      // for Windows has no other polite signal: the job is ended at once.
      terminate_and_wait(process.get(), job.get());
      ProcessOutput result;
      result.timed_out = true;
      return result;  // readers are let go; they end once the pipes close
    }
    if (spec.stop_when_over_limit && collected->out_over_limit()) {
      terminate_and_wait(process.get(), job.get());
      ProcessOutput result;
      result.out_over_limit = true;
      return result;
    }
    pacer.pause(*collected);
  }
}

}  // namespace quarvel
