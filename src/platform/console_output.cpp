/*
 * Decides at construction where lines go: to a standard output handle the program was given, or
 * else to the parent's console, reached by attaching and opening CONOUT$. WriteLine then uses the
 * console API for a console and UTF-8 bytes for anything else.
 */
#include "platform/console_output.h"

#include <windows.h>

#include <string>

namespace tavrin {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != FALSE;
}

bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

}  // namespace

ConsoleOutput::ConsoleOutput() {
  HANDLE handed = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!Usable(handed) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    // The console's own output buffer: the standard handle of a window
    // program stays empty after attaching.
    handed = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  }
  // A failed CreateFileW gives INVALID_HANDLE_VALUE, which is not kept, so handle_ stays null.
  if (!Usable(handed)) return;
  handle_ = handed;
  // GetConsoleMode succeeds only on console handles, so a pipe or file is written as bytes.
  console_ = IsConsole(handed);
}

bool ConsoleOutput::WriteLine(std::wstring_view text) {
  if (!handle_) return false;
  const std::wstring line = std::wstring(text) + L"\r\n";
  DWORD written = 0;
  if (console_) return WriteConsoleW(handle_, line.data(), DWORD(line.size()), &written, nullptr) != FALSE;
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string bytes(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), bytes.data(), size, nullptr, nullptr);
  // A short write counts as failure.
  return WriteFile(handle_, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace tavrin
