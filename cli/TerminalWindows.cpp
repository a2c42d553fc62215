/*
 * Reads the arguments from the process's own command line and asks the console behind standard
 * error for the rest; the functions share no state.
 */
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "Platform.h"
#include "Terminal.h"

namespace meshbridge {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // when the split fails, wide is null and the list stays empty, without even the program's name
  for (int i = 0; wide && i < count; ++i)
    arguments.push_back(Utf8FromUtf16(wide[i], static_cast<int>(::lstrlenW(wide[i]))));
  ::LocalFree(wide);
  return arguments;
}

bool StandardErrorIsTerminal() {
  const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails on a file or pipe, so a redirected standard error ends here
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return false;
  // the progress line is redrawn with a carriage return and an erase-line sequence
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &screen)) return 0;
  // both edges are inclusive: 0 to 119 is 120 columns
  return screen.srWindow.Right - screen.srWindow.Left + 1;
}

}  // namespace meshbridge
