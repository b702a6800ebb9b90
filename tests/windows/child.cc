// A small stand-in for git on Windows: the runner tests start it (by full path, or copied as git.exe
// onto PATH) and ask it, by its first word after an optional "-C <folder>", to behave in one way.
//
//   args                 prints every argument as "[arg]" on its own line
//   env NAME...          prints NAME=value, or NAME unset
//   exit N               prints " out " and " err " lines, exits with N
//   bytes                prints bytes that are not valid UTF-8 on both streams
//   big N                writes N bytes of 'o' to standard output and of 'e' to standard error
//   cat                  copies standard input to standard output
//   ignore-input         prints "done" without reading its input
//   stdin-type           prints the kind of its standard input and how many bytes it read from it
//   sleep SECONDS        prints a line on each stream, then sleeps
//   quiet-sleep SECONDS  sleeps
//   grandchild FILE      starts "quiet-sleep 60" as a child of its own, writes its id to FILE, sleeps
//   straggler FILE       as grandchild, but the child inherits the output handles and this one exits
//   --version            prints a version line

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// shellapi.h needs the declarations of windows.h before it.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

void write(DWORD which, const std::string& bytes) {
  HANDLE h = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                     nullptr) ||
        n == 0) {
      return;
    }
    done += n;
  }
}

void out(const std::string& bytes) { write(STD_OUTPUT_HANDLE, bytes); }
void err(const std::string& bytes) { write(STD_ERROR_HANDLE, bytes); }

// Starts this program again with "quiet-sleep 60"; inherit_output passes on the output handles.
DWORD start_sleeper(bool inherit_output) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" quiet-sleep 60";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (inherit_output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, inherit_output ? TRUE : FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return info.dwProcessId;
}

void write_id(const std::wstring& file, DWORD id) {
  const std::string text = std::to_string(id);
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  ::CloseHandle(h);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::wstring> all(argv + 1, argv + argc);
  ::LocalFree(argv);
  std::vector<std::wstring> args = all;
  if (args.size() >= 2 && args[0] == L"-C") args.erase(args.begin(), args.begin() + 2);
  if (args.empty()) return 2;
  const std::wstring& mode = args[0];

  if (mode == L"args") {
    for (const auto& a : all) out("[" + narrow(a) + "]\n");
  } else if (mode == L"env") {
    for (std::size_t i = 1; i < args.size(); ++i) {
      wchar_t value[4096];
      const DWORD n = ::GetEnvironmentVariableW(args[i].c_str(), value, 4096);
      out(narrow(args[i]) + (n ? "=" + narrow(std::wstring(value, n)) : " unset") + "\n");
    }
  } else if (mode == L"exit" && args.size() == 2) {
    out(" out \n\n");
    err(" err \n");
    return std::stoi(args[1]);
  } else if (mode == L"bytes") {
    out("a\xff"
        "b\xc3(\n");
    err("\xed\xa0\x80x\n");
  } else if (mode == L"big" && args.size() == 2) {
    const std::size_t total = std::stoul(args[1]);
    const std::size_t chunk = 100000;
    for (std::size_t done = 0; done < total; done += chunk) {
      const std::size_t n = std::min(chunk, total - done);
      out(std::string(n, 'o'));
      err(std::string(n, 'e'));
    }
  } else if (mode == L"cat") {
    std::vector<char> buf(65536);
    DWORD n = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf.data(), static_cast<DWORD>(buf.size()),
                      &n, nullptr) &&
           n > 0) {
      out(std::string(buf.data(), n));
    }
  } else if (mode == L"ignore-input") {
    out("done\n");
  } else if (mode == L"stdin-type") {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const DWORD type = ::GetFileType(in);
    out(type == FILE_TYPE_CHAR   ? "char"
        : type == FILE_TYPE_PIPE ? "pipe"
        : type == FILE_TYPE_DISK ? "disk"
                                 : "unknown");
    std::size_t total = 0;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) total += n;
    out(" " + std::to_string(total) + "\n");
  } else if (mode == L"sleep" && args.size() == 2) {
    out("partial output\n");
    err("partial error\n");
    ::Sleep(static_cast<DWORD>(std::stoul(args[1]) * 1000));
  } else if (mode == L"quiet-sleep" && args.size() == 2) {
    ::Sleep(static_cast<DWORD>(std::stoul(args[1]) * 1000));
  } else if ((mode == L"grandchild" || mode == L"straggler") && args.size() == 2) {
    const bool straggler = mode == L"straggler";
    const DWORD id = start_sleeper(straggler);
    if (id == 0) return 3;
    write_id(args[1], id);
    if (straggler) {
      out("finished\n");
      return 0;
    }
    ::Sleep(60000);
  } else if (mode == L"--version") {
    out(" git version 2.99.0.windows.1 \r\n");
  } else {
    err("unknown mode\n");
    return 2;
  }
  return 0;
}
