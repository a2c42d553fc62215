#pragma once

// What the command line alone asks of the system: its arguments in UTF-8, and
// the terminal its progress line is drawn on. TerminalPosix.cpp and
// TerminalWindows.cpp give them.

#include <string>
#include <vector>

namespace meshbridge {

// The program's arguments, its own name first, in UTF-8: on Windows read from
// the system as UTF-16, since argv holds them in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether standard error is a terminal that shows progress lines; on Windows the
// console is also set to understand the terminal sequences the progress uses.
bool StandardErrorIsTerminal();
// How many characters a line of the terminal that standard error is holds; 0
// when that is not known.
int StandardErrorColumns();

}  // namespace meshbridge
