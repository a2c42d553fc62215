/*
 * Asks the system about standard error directly, and copies argv's bytes unconverted.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "Terminal.h"

namespace meshbridge {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

int StandardErrorColumns() {
  winsize size{};
  // a terminal that reports zero columns also counts as not known
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace meshbridge
