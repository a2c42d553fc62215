#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

using namespace meshbridge::testing;

struct TResult {
  int ExitStatus = -1;
  std::string Out;
  std::string Err;
};

#if defined(_WIN32)

// One argument as the program's command line must carry it for
// CommandLineToArgvW to give it back: in quotes, a quote escaped, and the
// backslashes before a quote or the closing quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// runs the command-line program in dir with the given arguments, its standard
// output and error going to files that are read back
TResult RunCli(const TTempDir& dir, std::vector<std::string> arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto create = [&](const char* name) {
    return ::CreateFileW(PathOf(dir.File(name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = create("stdout.txt"), err = create("stderr.txt");
  const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  std::wstring commandLine = Quoted(PathOf(MESHBRIDGE_CLI).wstring());
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(PathOf(argument).wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(PathOf(MESHBRIDGE_CLI).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, dir.Path().c_str(), &startup, &process);
  for (const HANDLE handle : {in, out, err}) ::CloseHandle(handle);
  TResult result;
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (::GetExitCodeProcess(process.hProcess, &status)) result.ExitStatus = static_cast<int>(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  // the program writes its texts with Windows' line ends
  for (auto [name, text] : {std::pair{"stdout.txt", &result.Out}, std::pair{"stderr.txt", &result.Err}}) {
    *text = ReadFile(dir.File(name));
    std::erase(*text, '\r');
    std::filesystem::remove(PathOf(dir.File(name)));
  }
  return result;
}

#else

// How the program's standard descriptors are set up: by default standard output
// and standard error go to files that are read back.
struct TStreams {
  int Out = -1;  // a descriptor of the test's to give as standard output
  int Err = -1;  // the same for standard error
  std::vector<int> Closed = {};
};

// starts the command-line program in dir with the given arguments, with the
// signals a test may have ignored back at their default
pid_t StartCli(const TTempDir& dir, std::vector<std::string> arguments, const TStreams& streams) {
  const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.Out >= 0)
    posix_spawn_file_actions_adddup2(&actions, streams.Out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (streams.Err >= 0)
    posix_spawn_file_actions_adddup2(&actions, streams.Err, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (const int closed : streams.Closed) posix_spawn_file_actions_addclose(&actions, closed);
  posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  arguments.insert(arguments.begin(), MESHBRIDGE_CLI);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, MESHBRIDGE_CLI, &actions, &attributes, argv.data(), environ) != 0) child = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// waits for the program and takes what it wrote to the files of StartCli
TResult FinishCli(const TTempDir& dir, pid_t child) {
  TResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  for (auto [name, text] : {std::pair{"stdout.txt", &result.Out}, std::pair{"stderr.txt", &result.Err}}) {
    if (!std::filesystem::exists(dir.File(name))) continue;
    *text = ReadFile(dir.File(name));
    std::filesystem::remove(dir.File(name));
  }
  return result;
}

// runs the command-line program in dir with the given arguments
TResult RunCli(const TTempDir& dir, std::vector<std::string> arguments, const TStreams& streams = {}) {
  return FinishCli(dir, StartCli(dir, std::move(arguments), streams));
}

// runs the program with standard error on a terminal: the far end of a
// pseudo-terminal in raw mode, so that what the program writes arrives as written;
// its lines as wide as columns says, when it says
TResult RunCliOnTerminal(const TTempDir& dir, std::vector<std::string> arguments, unsigned short columns = 0) {
  int terminal = -1, farEnd = -1;
  termios raw{};
  ::cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (::openpty(&terminal, &farEnd, nullptr, &raw, columns > 0 ? &size : nullptr) != 0)
    throw std::runtime_error("cannot open a pty");
  const pid_t child = StartCli(dir, std::move(arguments), {.Err = farEnd, .Closed = {terminal, farEnd}});
  ::close(farEnd);
  // the terminal reads as ended (EIO) once the program has gone
  std::string err;
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<std::size_t>(got));
  ::close(terminal);
  TResult result = FinishCli(dir, child);
  result.Err = std::move(err);
  return result;
}

#endif

constexpr std::string_view kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n\n";

TEST(Cli, ConvertsEachInputBesideIt) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  WriteFile(dir.File("b.model.obj"), kSquare);
  const TResult result = RunCli(dir, {"--verbose", "a.obj", "b.model.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("a.stl")).size(), 84u + 2 * 50);
  EXPECT_EQ(ReadFile(dir.File("b.model.stl")).size(), 84u + 2 * 50);
  const std::string progress =
      "Reading Obj File\nCounting Vertices, Lines = 6\nReading 4 Vertices\nCounting Facets\nReading 1 Facets\n"
      "Reading Facet 0 of 1\nCounting STL Triangles\nConversion Complete\n";
  EXPECT_EQ(result.Err, progress + progress);
  EXPECT_TRUE(result.Out.starts_with("a.stl: 4 vertices, 1 facet, 2 triangles, size 1 x 1 x 0, ")) << result.Out;
  EXPECT_NE(result.Out.find("\nb.model.stl: 4 vertices, 1 facet, 2 triangles, size 1 x 1 x 0, "), std::string::npos)
      << result.Out;
}

TEST(Cli, SummaryTellsCountsAndSize) {
  struct TRow {
    const char* Name;
    std::string Obj;
    std::string Counts;  // the summary line between the output name and the time
  };
  const TRow rows[] = {
      {"one of each", "v 0 0 0\nf 1 1 1\n", "1 vertex, 1 facet, 1 triangle, size 0 x 0 x 0"},
      {"many of each", std::string(kSquare) + "f 1 2 3\n", "4 vertices, 2 facets, 3 triangles, size 1 x 1 x 0"},
      {"only what the triangles use", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 500 500 500\nf 1 2 3\nf 1 4\n",
       "4 vertices, 2 facets, 1 triangle, size 1 x 1 x 0"},
      {"fractions", "v 0 0 0\nv 120 0 0\nv 0 80 -35.5\nf 1 2 3\n",
       "3 vertices, 1 facet, 1 triangle, size 120 x 80 x 35.5"},
      {"rounding noise hidden", "v 0.1 0.1 0\nv 0.3 0.1 0\nv 0.1 0.8 1e-300\nf 1 2 3\n",
       "3 vertices, 1 facet, 1 triangle, size 0.2 x 0.7 x 1e-300"},
      {"large whole numbers", "v 0 0 0\nv 1234567.8 0 0\nv 0 99999.96 0\nf 1 2 3\n",
       "3 vertices, 1 facet, 1 triangle, size 1234568 x 100000 x 0"},
      {"far from everyday sizes", "v 0 0 0\nv 1e20 0 0\nv 0 1.5e-7 0.00012345678\nf 1 2 3\n",
       "3 vertices, 1 facet, 1 triangle, size 1e+20 x 1.5e-07 x 0.000123457"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    WriteFile(dir.File("a.obj"), row.Obj);
    const TResult result = RunCli(dir, {"a.obj"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    const std::string start = "a.stl: " + row.Counts + ", ";
    EXPECT_TRUE(result.Out.starts_with(start)) << result.Out;
    const std::string time = result.Out.substr(std::min(start.size(), result.Out.size()));
    EXPECT_TRUE(time.size() > 10 && std::isdigit(static_cast<unsigned char>(time.front())) &&
                time.ends_with(" seconds\n"))
        << result.Out;
  }
  // a model whose extent lies beyond the double range, in ASCII, which holds such coordinates: no size
  TTempDir dir;
  WriteFile(dir.File("far.obj"),
            "v -1e308 0 0\nv -1e308 1 0\nv -1e308 0 1\nv 1e308 0 0\nv 1e308 1 0\nv 1e308 0 1\nf 1 2 3\nf 4 5 6\n");
  const TResult beyond = RunCli(dir, {"--ascii", "far.obj"});
  EXPECT_EQ(beyond.ExitStatus, 0) << beyond.Err;
  EXPECT_TRUE(beyond.Out.starts_with("far.stl: 6 vertices, 2 facets, 2 triangles, 0.")) << beyond.Out;
}

TEST(Cli, AsciiToANamedOutput) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"--verbose", "--ascii", "-o", "named.txt", "a.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(ReadFile(dir.File("named.txt")).starts_with("solid named.txt\r\n"));
  EXPECT_NE(result.Err.find("Saving Ascii STL File to Disc\nConversion Complete\n"), std::string::npos);
}

TEST(Cli, ProbablyFaultyStillSucceeds) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const TResult result = RunCli(dir, {"--verbose", "a.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(result.Err.ends_with("\nConversion Complete, but is probably faulty.\n")) << result.Err;
}

// A file that would give no triangle fails and keeps an older output: a point
// cloud or a wireframe, and a file that is no text at all.
TEST(Cli, NoTriangleIsAFailureThatKeepsTheOlderFile) {
  TTempDir dir;
  WriteFile(dir.File("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\nf 1 2\n");
  WriteFile(dir.File("picture.obj"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  for (const char* older : {"points.stl", "picture.stl"}) WriteFile(dir.File(older), "older");
  const TResult result = RunCli(dir, {"points.obj", "picture.obj"});
  EXPECT_EQ(result.ExitStatus, 1);
  // the warnings say what the file held instead
  EXPECT_EQ(result.Err,
            "meshbridge-cli: points.obj: warning: 1 facet has fewer than 3 corners and was left out (on line 6)\n"
            "meshbridge-cli: points.obj: warning: 1 line element (l) is not in the STL, which holds triangles only "
            "(on line 5)\n"
            "meshbridge-cli: points.obj: warning: 1 point element (p) is not in the STL, which holds triangles only "
            "(on line 4)\n"
            "meshbridge-cli: points.obj: no facet with 3 or more corners, so there is nothing to write\n"
            "meshbridge-cli: picture.obj: not a text file, so there is no mesh in it to write\n");
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(ReadFile(dir.File("points.stl")), "older");
  EXPECT_EQ(ReadFile(dir.File("picture.stl")), "older");
}

// What the STL does not get is said on standard error, a line a kind, when it is
// no terminal too; the run succeeds all the same, and --quiet says nothing of it.
TEST(Cli, WarningsTellWhatTheStlDoesNotGet) {
  TTempDir dir;
  WriteFile(dir.File("model.obj"), "v 0 0 0\nv 1 0 0\nv 0 nan 0\nv 0 1 1,5\nf 1 2 3\nf 1 2 4\nl 1 2\n");
  const std::string warnings =
      "meshbridge-cli: model.obj: warning: 1 coordinate is not a number and was read as 0 (on line 3)\n"
      "meshbridge-cli: model.obj: warning: 1 coordinate holds characters that no number has and was read without "
      "them (on line 4)\n"
      "meshbridge-cli: model.obj: warning: 1 line element (l) is not in the STL, which holds triangles only (on line "
      "7)\n";
  const TResult result = RunCli(dir, {"model.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Err, warnings);
  EXPECT_TRUE(result.Out.starts_with("model.stl: 4 vertices, 2 facets, 2 triangles, size 1 x 1 x 15, ")) << result.Out;

  const TResult quiet = RunCli(dir, {"--quiet", "model.obj"});
  EXPECT_EQ(quiet.ExitStatus, 0);
  EXPECT_EQ(quiet.Err, "");
  EXPECT_EQ(quiet.Out, "");

  // --verbose prints its progress texts as before, the warnings after the outcome
  const TResult verbose = RunCli(dir, {"--verbose", "model.obj"});
  EXPECT_EQ(verbose.ExitStatus, 0);
  EXPECT_TRUE(verbose.Err.ends_with("Counting STL Triangles\nConversion Complete\n" + warnings)) << verbose.Err;
}

// The reading's warnings and the writers' come in one list, a line a kind in the order of their kinds: corners
// that are no plain vertex numbers, concave facets fanned for want of work (here a comb of 500 teeth), and a
// byte-order mark that two files joined by cat left inside the text.
TEST(Cli, WarningsOfCornersFoldedFacetsAndMarks) {
  TTempDir dir;
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2.5 3e1\n\xEF\xBB\xBFv 0 0 0\n";
  std::string comb = "f";
  for (int tooth = 0; tooth < 500; ++tooth) {
    const std::string left = std::to_string(2 * tooth), right = std::to_string(2 * tooth + 1);
    obj += "v " + left + " 1 0\nv " + left + " 3 0\nv " + right + " 3 0\nv " + right + " 1 0\n";
    for (int corner = 1; corner <= 4; ++corner) comb += " " + std::to_string(4 * tooth + corner + 4);
  }
  obj += "v 999 0 0\nv 0 0 0\n" + comb + " 2005 2006\n";
  WriteFile(dir.File("joined.obj"), obj);
  const TResult result = RunCli(dir, {"joined.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Err,
            "meshbridge-cli: joined.obj: warning: 2 facet corners are not plain vertex numbers and were read by their "
            "first digits (first on line 4)\n"
            "meshbridge-cli: joined.obj: warning: 1 concave facet was too large to split and was fanned, which folds "
            "it (on line 2008)\n"
            "meshbridge-cli: joined.obj: warning: 1 line begins with a byte-order mark, which was passed over (on line "
            "5)\n");
  EXPECT_TRUE(result.Out.starts_with("joined.stl: 2006 vertices, 2 facets, 2001 triangles, ")) << result.Out;
}

TEST(Cli, FailuresAreReportedAndTheRestGoesOn) {
  TTempDir dir;
  WriteFile(dir.File("bad.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 3\n\n\n\n");
  WriteFile(dir.File("good.obj"), kSquare);
  const TResult result = RunCli(dir, {"--verbose", "missing.obj", "bad.obj", "good.obj"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(
      result.Err.starts_with("Conversion Failed, problem with reading input file.\n"
                             "meshbridge-cli: missing.obj: No such file or directory\n"))
      << result.Err;
  // the error ends the run as a failure whose text follows the progress, then the reason
  EXPECT_NE(result.Err.find("Counting STL Triangles\nConversion Failed, problem with reading input file.\n"
                            "meshbridge-cli: bad.obj: Facet 1 refers to vertex 3, but the file has 2 vertices\n"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.obj", "good.obj", "good.stl"}));
}

// Without --verbose, standard error that is no terminal gets the error lines
// alone; --quiet leaves out the summary too.
TEST(Cli, ErrorsOnlyUnlessVerbose) {
  TTempDir dir;
  WriteFile(dir.File("bad.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 3\n\n\n\n");
  WriteFile(dir.File("good.obj"), kSquare);
  const std::string errors =
      "meshbridge-cli: missing.obj: No such file or directory\n"
      "meshbridge-cli: bad.obj: Facet 1 refers to vertex 3, but the file has 2 vertices\n";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "no option");
    std::vector<std::string> arguments = {"missing.obj", "bad.obj", "good.obj"};
    if (quiet) arguments.insert(arguments.begin(), "--quiet");
    const TResult result = RunCli(dir, arguments);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Err, errors);
    if (quiet)
      EXPECT_EQ(result.Out, "");
    else
      EXPECT_TRUE(result.Out.starts_with("good.stl: 4 vertices, 1 facet, 2 triangles, size 1 x 1 x 0, ")) << result.Out;
    EXPECT_EQ(ReadFile(dir.File("good.stl")).size(), 84u + 2 * 50);
  }
}

#if !defined(_WIN32)  // a terminal, descriptors, pipes, limits and signals of POSIX
// the lines of text, without their line breaks
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// a text with each run of digits as "#": the step of the run it tells of
std::string Step(const std::string& text) {
  std::string step;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool digit = text[at] >= '0' && text[at] <= '9';
    if (!digit)
      step += text[at];
    else if (at == 0 || text[at - 1] < '0' || text[at - 1] > '9')
      step += '#';
  }
  return step;
}

// On a terminal, each progress text is written over the one before, from the
// start of the line and cleared to its end; the outcome stays on a line of its
// own, and a progress text that an error cut short is cleared for the error line.
// A count within a step may be left out, but never the first text of a step.
TEST(Cli, TerminalShowsProgressOnOneLine) {
  struct TRow {
    const char* Name;
    std::vector<std::string> Arguments;
    int ExitStatus;
    std::string End;  // what follows the progress texts
  };
  const std::string badIndex = "meshbridge-cli: bad.obj: Facet 1 refers to vertex 3, but the file has 2 vertices\n";
  const TRow rows[] = {
      {"converted", {"good.obj"}, 0, "\rConversion Complete\x1b[K\n"},
      {"converted as ASCII", {"--ascii", "good.obj"}, 0, "\rConversion Complete\x1b[K\n"},
      {"counts within steps", {"many.obj"}, 0, "\rConversion Complete\x1b[K\n"},
      {"probably faulty", {"short.obj"}, 0, "\rConversion Complete, but is probably faulty.\x1b[K\n"},
      {"no input file",
       {"missing.obj"},
       1,
       "\rConversion Failed, problem with reading input file.\x1b[K\n"
       "meshbridge-cli: missing.obj: No such file or directory\n"},
      {"an error ends the progress as a failure",
       {"bad.obj"},
       1,
       "\rConversion Failed, problem with reading input file.\x1b[K\n" + badIndex},
      {"quiet: errors only", {"--quiet", "good.obj", "bad.obj"}, 1, badIndex},
  };
  TTempDir dir;
  WriteFile(dir.File("good.obj"), kSquare);
  WriteFile(dir.File("short.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteFile(dir.File("bad.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 3\n\n\n\n");
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -3\n";
  WriteFile(dir.File("many.obj"), many);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> verboseArguments = row.Arguments;
    verboseArguments.insert(verboseArguments.begin(), "--verbose");
    std::vector<std::string> steps;  // the progress texts that --verbose prints
    if (row.Arguments[0] != "--quiet")
      for (const std::string& line : Lines(RunCli(dir, verboseArguments).Err))
        if (!line.starts_with("Conversion ") && !line.starts_with("meshbridge-cli: ")) steps.push_back(line);
    const TResult result = RunCliOnTerminal(dir, row.Arguments);
    EXPECT_EQ(result.ExitStatus, row.ExitStatus);
    ASSERT_TRUE(result.Err.ends_with(row.End)) << testing::PrintToString(result.Err);
    const std::string painted = result.Err.substr(0, result.Err.size() - row.End.size());
    // each painted line is the percent of the run done, which never falls, then a text; the texts come in the
    // order --verbose prints them, and the first of each step is among them; a text stays while the percent moves
    std::size_t next = 0;
    int percent = 0;
    for (std::size_t at = 0; at < painted.size();) {
      const std::size_t end = painted.find("\x1b[K", at);
      ASSERT_TRUE(painted[at] == '\r' && end != std::string::npos) << testing::PrintToString(painted.substr(at));
      const std::string line = painted.substr(at + 1, end - at - 1);
      const std::size_t sign = line.find("% ");
      ASSERT_TRUE(sign >= 1 && sign <= 3 && line.find_first_not_of("0123456789") == sign) << line;
      EXPECT_GE(std::stoi(line.substr(0, sign)), percent) << line;
      percent = std::stoi(line.substr(0, sign));
      EXPECT_LE(percent, 100);
      const std::string text = line.substr(sign + 2);
      at = end + 3;
      if (next > 0 && steps[next - 1] == text) continue;
      for (; next < steps.size() && steps[next] != text; ++next)
        EXPECT_TRUE(next > 0 && Step(steps[next]) == Step(steps[next - 1])) << steps[next] << " was not painted";
      ASSERT_LT(next, steps.size()) << text << " is not a progress text, or out of order";
      ++next;
    }
    EXPECT_EQ(next, steps.size()) << "the last step was not painted";
  }
}
TEST(Cli, ProgressIsCutToTheTerminalsWidth) {
  TTempDir dir;
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -3\n";
  WriteFile(dir.File("many.obj"), many);
  const TResult result = RunCliOnTerminal(dir, {"many.obj"}, 24);
  EXPECT_EQ(result.ExitStatus, 0);
  ASSERT_TRUE(result.Err.ends_with("\rConversion Complete\x1b[K\n")) << testing::PrintToString(result.Err);
  // each progress text fills at most 23 of the 24 columns, so that none wraps onto a line of its own
  int painted = 0;
  for (std::size_t at = result.Err.find('\r'); at != std::string::npos; at = result.Err.find('\r', at + 1)) {
    const std::size_t end = result.Err.find("\x1b[K", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - at - 1, 23u) << result.Err.substr(at + 1, end - at - 1);
    ++painted;
  }
  EXPECT_GT(painted, 3);
}
#endif

#if defined(__linux__)  // a mount namespace
// An output that can be written but not replaced (here a file mounted in its
// place) is written over in place, and a warning that names the output says so.
TEST(Cli, AnOutputWrittenOverInPlaceIsWarnedOf) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounts a file in the output's place, as root";
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  WriteFile(dir.File("a.stl"), "older");
  WriteFile(dir.File("volume.stl"), "older");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // a mount of the child's own, which goes with it
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.File("volume.stl").c_str(), dir.File("a.stl").c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(2);
    const TResult result = RunCli(dir, {"a.obj"});
    const std::string expected =
        "meshbridge-cli: a.stl: warning: written over in place, since it is mounted in its place: the older file was "
        "not kept while the new one was written\n";
    if (result.ExitStatus == 0 && result.Err == expected) ::_exit(0);
    std::fprintf(stderr, "exit status %d, standard error:\n%s", result.ExitStatus, result.Err.c_str());
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir.File("volume.stl")).size(), 84u + 2 * 50) << "the mounted file does not hold the STL";
  EXPECT_EQ(ReadFile(dir.File("a.stl")), "older") << "the file under the mount was replaced";
}
#endif

TEST(Cli, TwoInputsWithOneOutputConvertTheFirstOnly) {
  TTempDir dir;
  WriteFile(dir.File("part"), kSquare);
  WriteFile(dir.File("part.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteFile(dir.File("other.obj"), kSquare);
  const TResult result = RunCli(dir, {"part", "part.obj", "other.obj"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err,
            "meshbridge-cli: part.obj: Not converted: its output part.stl is that of part, converted before it\n");
  // the first input's two triangles, not the second's one
  EXPECT_EQ(ReadFile(dir.File("part.stl")).size(), 84u + 2 * 50);
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 2) << result.Out;
  EXPECT_TRUE(std::filesystem::exists(PathOf(dir.File("other.stl"))));
}

TEST(Cli, UnwritableBinaryOutputFails) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"--verbose", "-o", "missing/a.stl", "a.obj"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(
      result.Err.ends_with("Counting STL Triangles\nConversion Failed, problem with writing output file.\n"
                           "meshbridge-cli: missing/a.stl: No such file or directory\n"))
      << result.Err;
}

TEST(Cli, FailedRunsWriteNothingAndSayWhy) {
  struct TRow {
    const char* Name;
    std::string Obj;
    std::vector<std::string> Arguments;
    std::string ErrorLine;
  };
  const TRow rows[] = {
      {"empty input", "", {"-o", "out.stl", "in.obj"}, "meshbridge-cli: in.obj: The file holds no text\n"},
      {"a byte-order mark alone",
       "\xEF\xBB\xBF",
       {"--ascii", "-o", "out.stl", "in.obj"},
       "meshbridge-cli: in.obj: The file holds no text\n"},
      {"a folder as input", "", {"-o", "out.stl", "."}, "meshbridge-cli: .: Is a directory\n"},
      {"the output is the input",
       std::string(kSquare),
       {"-o", "in.obj", "in.obj"},
       "meshbridge-cli: in.obj: It is the input file, which the output would replace\n"},
      {"the derived name is the input",
       std::string(kSquare),
       {"out.stl"},
       "meshbridge-cli: out.stl: It is the input file, which the output would replace\n"},
      {"a coordinate scaled past the double range",
       "v 0 0 0\nv 1 0 0\nv 0 -1e300 0\nf 1 2 3\n",
       {"--scale", "1e10", "--y-up", "-o", "out.stl", "in.obj"},
       "meshbridge-cli: in.obj: Floating point overflow\n"},
      {"a coordinate scaled past single precision",
       "v 0 0 0\nv 1 0 0\nv 0 1e36 0\nf 1 2 3\n",
       {"--units", "m", "-o", "out.stl", "in.obj"},
       "meshbridge-cli: in.obj: Floating point overflow in a triangle of the facet on line 4\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    WriteFile(dir.File("in.obj"), row.Obj);
    if (row.Arguments.back() == "out.stl")
      WriteFile(dir.File("out.stl"), row.Obj);
    else
      WriteFile(dir.File("out.stl"), "previous");
    const TResult result = RunCli(dir, row.Arguments);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_TRUE(result.Err.ends_with(row.ErrorLine)) << result.Err;
    EXPECT_EQ(ReadFile(dir.File("in.obj")), row.Obj);
    EXPECT_EQ(ReadFile(dir.File("out.stl")), row.Arguments.back() == "out.stl" ? row.Obj : "previous");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.obj", "out.stl"}));
  }
}

#if defined(_WIN32)  // names that only Windows refuses
// An output name that Windows reads as a device, and a name with a character
// Windows refuses, fail their file with the reason and write nothing; the
// device's own name (NUL) takes the STL as a stream, as /dev/null does elsewhere.
TEST(Cli, NamesWindowsRefusesFailWithTheReason) {
  struct TRow {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string ErrorLine;
  };
  const std::string device = ": The name is that of a Windows device\n";
  const TRow rows[] = {
      {"NUL with an extension", {"-o", "nul.stl", "a.obj"}, "meshbridge-cli: nul.stl" + device},
      {"a serial port in capitals", {"-o", "COM1.STL", "a.obj"}, "meshbridge-cli: COM1.STL" + device},
      {"AUX with two extensions, as ASCII",
       {"--ascii", "-o", "aux.txt.stl", "a.obj"},
       "meshbridge-cli: aux.txt.stl" + device},
      {"a printer port with a space", {"-o", "lpt1 .stl", "a.obj"}, "meshbridge-cli: lpt1 .stl" + device},
      {"a character Windows refuses in the output",
       {"-o", "a<b.stl", "a.obj"},
       "meshbridge-cli: a<b.stl: Invalid file name\n"},
      {"a control character in the output, shown as ?",
       {"-o", "a\x01x.stl", "a.obj"},
       "meshbridge-cli: a?x.stl: Invalid file name\n"},
      {"a character Windows refuses in the input",
       {"-o", "out.stl", "a|b.obj"},
       "meshbridge-cli: a|b.obj: Invalid file name\n"},
  };
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const TResult result = RunCli(dir, row.Arguments);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Err, row.ErrorLine);
    EXPECT_EQ(result.Out, "");
  }
  {
    SCOPED_TRACE("NUL itself");
    const TResult result = RunCli(dir, {"-o", "NUL", "a.obj"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    // under Wine /dev/stdout is a stream too, and streams have no identity on Windows to tell them
    // apart: the summary may go to standard error
    EXPECT_NE((result.Out + result.Err).find("NUL: 4 vertices, 1 facet, 2 triangles, "), std::string::npos)
        << result.Out << result.Err;
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.obj"});
}

// The program carries its manifest, which gives it long names and UTF-8 as its
// ANSI code page, and the version that --version prints, for the file's properties.
TEST(Cli, ProgramCarriesItsManifestAndVersion) {
  const std::wstring program = PathOf(MESHBRIDGE_CLI).wstring();
  std::string manifest;
  if (const HMODULE module =
          ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    // the manifest a program is started with: CREATEPROCESS_MANIFEST_RESOURCE_ID, of type RT_MANIFEST
    if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))
      manifest.assign(static_cast<const char*>(::LockResource(::LoadResource(module, found))),
                      ::SizeofResource(module, found));
    ::FreeLibrary(module);
  }
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;

  DWORD unused = 0;
  std::vector<char> information(::GetFileVersionInfoSizeW(program.c_str(), &unused));
  ASSERT_FALSE(information.empty()) << "no version information";
  ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(information.size()), information.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version =
      std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
      std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  TTempDir dir;
  EXPECT_EQ(RunCli(dir, {"--version"}).Out, "meshbridge-cli " + version + "\n");
}
#endif

#if !defined(_WIN32)  // a terminal, descriptors, pipes, limits and signals of POSIX
TEST(Cli, ClosedStandardDescriptorsDoNotReachTheOutput) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"--verbose", "--ascii", "-o", "x.stl", "a.obj"}, {.Closed = {0, 1, 2}});
  EXPECT_EQ(result.ExitStatus, 0);
  const std::string stl = ReadFile(dir.File("x.stl"));
  EXPECT_TRUE(stl.starts_with("solid x.stl\r\n facet normal ")) << stl.substr(0, 80);
  EXPECT_TRUE(stl.ends_with("endsolid\r\n"));
  EXPECT_EQ(stl.find("Conversion"), std::string::npos) << "a status text went into the STL";
}

TEST(Cli, StandardOutputTakesTheStlAndTheSummaryGoesAside) {
  struct TRow {
    const char* Name;
    std::function<int(const TTempDir&)> Open;  // makes standard output
  };
  const TRow rows[] = {
      {"a file",
       [](const TTempDir& dir) {
         return ::open(dir.File("piped.stl").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
       }},
      {"a deleted file",
       [](const TTempDir& dir) {
         const int out = ::open(dir.File("gone.stl").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         ::unlink(dir.File("gone.stl").c_str());
         return out;
       }},
      {"a memory file", [](const TTempDir&) { return ::memfd_create("meshbridge-cli-test", MFD_CLOEXEC); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    WriteFile(dir.File("a.obj"), kSquare);
    const int out = row.Open(dir);
    ASSERT_GE(out, 0);
    const std::vector<std::string> entries = dir.Entries();
    const TResult result = RunCli(dir, {"-o", "/dev/stdout", "a.obj"}, {.Out = out});
    struct stat status {};
    ASSERT_EQ(::fstat(out, &status), 0);
    ::close(out);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(status.st_size, 84 + 2 * 50) << "the STL went elsewhere";
    EXPECT_EQ(dir.Entries(), entries) << "a file was made beside standard output's";
    EXPECT_NE(result.Err.find("/dev/stdout: 4 vertices, 1 facet, 2 triangles, "), std::string::npos) << result.Err;
  }
}

// the writing end of a pipe whose reading end is closed: a write to it fails with EPIPE
int PipeWithoutReader() {
  int pipe[2] = {-1, -1};
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  ::close(pipe[0]);
  return pipe[1];
}

TEST(Cli, BrokenPipesAndFileSizeLimitsAreErrorsNotSilentDeaths) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  {
    SCOPED_TRACE("the STL piped to a reader that has gone");
    const int pipe = PipeWithoutReader();
    const TResult result = RunCli(dir, {"-o", "/dev/stdout", "a.obj"}, {.Out = pipe});
    ::close(pipe);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_TRUE(result.Err.ends_with("meshbridge-cli: /dev/stdout: Broken pipe\n")) << result.Err;
  }
  {
    SCOPED_TRACE("standard error piped to a reader that has gone");
    const int pipe = PipeWithoutReader();
    const TResult result = RunCli(dir, {"--verbose", "-o", "b.stl", "a.obj"}, {.Err = pipe});
    ::close(pipe);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(ReadFile(dir.File("b.stl")).size(), 84u + 2 * 50);
  }
  {
    SCOPED_TRACE("past the file size limit");
    // an STL larger than the limit, the texts on standard error well within it
    std::string many(kSquare);
    for (int i = 0; i < 1000; ++i) many += "f 1 2 3\n";
    WriteFile(dir.File("c.obj"), many);
    WriteFile(dir.File("c.stl"), "previous");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const pid_t child = StartCli(dir, {"c.obj"}, {});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const TResult result = FinishCli(dir, child);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_TRUE(result.Err.ends_with("meshbridge-cli: c.stl: File too large\n")) << result.Err;
    EXPECT_EQ(ReadFile(dir.File("c.stl")), "previous");
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.obj", "b.stl", "c.obj", "c.stl"}));
}

TEST(Cli, TextsThatCannotBeWrittenAreErrors) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::vector<std::vector<std::string>> runs = {{"a.obj"}, {"--help"}, {"--version"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    const TResult result = RunCli(dir, arguments, {.Out = full});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Err, "meshbridge-cli: standard output: No space left on device\n");
  }
  ::close(full);
}

// Names and the text of a file reach the terminal with their control characters
// shown as "?": a carriage return or a line feed in a name forges no line, and an
// escape sequence in a bad corner retitles no terminal.
TEST(Cli, ControlCharactersAreShownAsQuestionMarks) {
  TTempDir dir;
  const std::string bad = "evil\rname\n.obj", good = "good\x1b[2J.obj";
  WriteFile(dir.File(bad), "v 0 0 0\nv 1 0 0\nf 1 2 \x1b]0;PWNED\x07 3\n");
  WriteFile(dir.File(good), kSquare);
  const TResult result = RunCli(dir, {bad, good});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err,
            "meshbridge-cli: evil?name?.obj: Facet 1 refers to vertex ?]0;PWNED?, but the file has 2 vertices; OBJ "
            "numbers vertices from 1, and this file may number them from 0\n");
  EXPECT_TRUE(result.Out.starts_with("good?[2J.stl: 4 vertices, 1 facet, 2 triangles")) << result.Out;
  EXPECT_EQ(Lines(result.Out).size(), 1u);
}

// A stop signal that comes as the run reaches "Counting STL Triangles", just
// before the output file is made: standard error is a pipe that the test has
// filled so that exactly that text waits for room, and the signal is sent once
// the texts before it are in. The run may see the signal at that step, or at
// the writer's first batch once the text is written.
TEST(Cli, StopSignalsEndTheRunAndLeaveNothing) {
  const std::string before =
      "Reading Obj File\nCounting Vertices, Lines = 6\nReading 4 Vertices\nCounting Facets\nReading 1 Facets\n"
      "Reading Facet 0 of 1\n";
  const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [number, exitStatus] : signals) {
    SCOPED_TRACE(strsignal(number));
    TTempDir dir;
    WriteFile(dir.File("a.obj"), kSquare);
    WriteFile(dir.File("b.obj"), kSquare);
    WriteFile(dir.File("a.stl"), "previous");
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const int capacity = ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, static_cast<int>(before.size()));
    const std::string filling(static_cast<std::size_t>(capacity) - before.size(), '.');
    ASSERT_EQ(::write(pipe[1], filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
    const pid_t child = StartCli(dir, {"--verbose", "a.obj", "b.obj"}, {.Err = pipe[1]});
    ::close(pipe[1]);
    // the pipe is full once every text before the one that waits is in
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int queued = 0; queued < capacity && std::chrono::steady_clock::now() < deadline;)
      if (::ioctl(pipe[0], FIONREAD, &queued) != 0 || queued < capacity)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, number);
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
      err.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    const TResult result = FinishCli(dir, child);
    EXPECT_EQ(result.ExitStatus, exitStatus);
    const std::string stopped = "Conversion Cancelled\n";
    EXPECT_TRUE(err == filling + before + stopped || err == filling + before + "Counting STL Triangles\n" + stopped)
        << err.substr(filling.size());
    EXPECT_EQ(ReadFile(dir.File("a.stl")), "previous");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.obj", "a.stl", "b.obj"})) << "the second input was converted";
  }
}
#endif

float FloatAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return std::bit_cast<float>(value);
}

// The triangle (0 0 0) (1 0 0) (0 2 3) as each option turns it: its corners, its
// normal and the size in the summary.
TEST(Cli, ScaleUnitsAndYUpTurnTheModel) {
  struct TRow {
    const char* Name;
    std::vector<std::string> Options;
    float Corners[3][3];
    float Normal[3];
    std::string Size;
  };
  const float n = 1 / std::sqrt(13.0f);
  const TRow rows[] = {
      {"none", {}, {{0, 0, 0}, {1, 0, 0}, {0, 2, 3}}, {0, -3 * n, 2 * n}, "1 x 2 x 3"},
      {"a factor", {"--scale", "2.5"}, {{0, 0, 0}, {2.5, 0, 0}, {0, 5, 7.5}}, {0, -3 * n, 2 * n}, "2.5 x 5 x 7.5"},
      {"a factor with its sign",
       {"--scale", "+2.5"},
       {{0, 0, 0}, {2.5, 0, 0}, {0, 5, 7.5}},
       {0, -3 * n, 2 * n},
       "2.5 x 5 x 7.5"},
      {"a small factor after =",
       {"--scale=0.001"},
       {{0, 0, 0}, {0.001f, 0, 0}, {0, 0.002f, 0.003f}},
       {0, -3 * n, 2 * n},
       "0.001 x 0.002 x 0.003"},
      {"metres",
       {"--units", "m"},
       {{0, 0, 0}, {1000, 0, 0}, {0, 2000, 3000}},
       {0, -3 * n, 2 * n},
       "1000 x 2000 x 3000"},
      {"centimetres after =", {"--units=cm"}, {{0, 0, 0}, {10, 0, 0}, {0, 20, 30}}, {0, -3 * n, 2 * n}, "10 x 20 x 30"},
      {"millimetres", {"--units", "mm"}, {{0, 0, 0}, {1, 0, 0}, {0, 2, 3}}, {0, -3 * n, 2 * n}, "1 x 2 x 3"},
      {"inches",
       {"--units", "in"},
       {{0, 0, 0}, {25.4f, 0, 0}, {0, 50.8f, 76.2f}},
       {0, -3 * n, 2 * n},
       "25.4 x 50.8 x 76.2"},
      {"feet",
       {"--units", "ft"},
       {{0, 0, 0}, {304.8f, 0, 0}, {0, 609.6f, 914.4f}},
       {0, -3 * n, 2 * n},
       "304.8 x 609.6 x 914.4"},
      {"Y up", {"--y-up"}, {{0, 0, 0}, {1, 0, 0}, {0, -3, 2}}, {0, -2 * n, -3 * n}, "1 x 3 x 2"},
      {"Y up in centimetres",
       {"--y-up", "--units", "cm"},
       {{0, 0, 0}, {10, 0, 0}, {0, -30, 20}},
       {0, -2 * n, -3 * n},
       "10 x 30 x 20"},
  };
  TTempDir dir;
  WriteFile(dir.File("a.obj"), "v 0 0 0\nv 1 0 0\nv 0 2 3\nf 1 2 3\n\n\n");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> arguments = row.Options;
    arguments.push_back("a.obj");
    const TResult result = RunCli(dir, arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_TRUE(result.Out.starts_with("a.stl: 3 vertices, 1 facet, 1 triangle, size " + row.Size + ", "))
        << result.Out;
    const std::string stl = ReadFile(dir.File("a.stl"));
    ASSERT_EQ(stl.size(), 84u + 50);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(FloatAt(stl, 84 + 4 * i), row.Normal[i], 1e-6) << "normal " << i;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(FloatAt(stl, 96 + 12 * c + 4 * i), row.Corners[c][i]) << "corner " << c << ", " << i;
  }
}

// A factor of 1 leaves the output as it is without options, to the byte.
TEST(Cli, FactorOfOneChangesNoByte) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), "v 0.1 -0 1e-30\nv 1 1e30 0\nv 0 2 3.3333333333333333\nf 1 2 3\n\n\n");
  for (const bool ascii : {false, true}) {
    const std::vector<std::string> plain =
        ascii ? std::vector<std::string>{"--ascii", "a.obj"} : std::vector<std::string>{"a.obj"};
    ASSERT_EQ(RunCli(dir, plain).ExitStatus, 0);
    const std::string expected = ReadFile(dir.File("a.stl"));
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--units", "mm"}, {"--scale", "1"}}) {
      SCOPED_TRACE((ascii ? "ASCII " : "binary ") + testing::PrintToString(options));
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.end(), plain.begin(), plain.end());
      std::filesystem::remove(dir.File("a.stl"));
      EXPECT_EQ(RunCli(dir, arguments).ExitStatus, 0);
      EXPECT_EQ(ReadFile(dir.File("a.stl")), expected);
    }
  }
}

TEST(Cli, BadOptionValuesAreUsageErrors) {
  struct TRow {
    std::vector<std::string> Arguments;
    std::string Problem;
  };
  const TRow rows[] = {
      {{"a.obj", "--scale"}, "--scale needs a value"},
      {{"--scale", "0", "a.obj"}, "--scale needs a positive finite number, not '0'"},
      {{"--scale", "-2", "a.obj"}, "--scale needs a positive finite number, not '-2'"},
      {{"--scale", "+-2", "a.obj"}, "--scale needs a positive finite number, not '+-2'"},
      {{"--scale", "inf", "a.obj"}, "--scale needs a positive finite number, not 'inf'"},
      {{"--scale", "nan", "a.obj"}, "--scale needs a positive finite number, not 'nan'"},
      {{"--scale", "1e999", "a.obj"}, "--scale needs a positive finite number, not '1e999'"},
      {{"--scale", "1e-999", "a.obj"}, "--scale needs a positive finite number, not '1e-999'"},
      {{"--scale", "2x", "a.obj"}, "--scale needs a positive finite number, not '2x'"},
      {{"--scale", " 2", "a.obj"}, "--scale needs a positive finite number, not ' 2'"},
      {{"--scale", "0x10", "a.obj"}, "--scale needs a positive finite number, not '0x10'"},
      {{"--scale=", "a.obj"}, "--scale needs a positive finite number, not ''"},
      {{"--scale", "2", "--scale", "2", "a.obj"}, "--scale may be given only once"},
      {{"a.obj", "--units"}, "--units needs a value"},
      {{"--units", "km", "a.obj"}, "--units needs mm, cm, m, in or ft, not 'km'"},
      {{"--units", "MM", "a.obj"}, "--units needs mm, cm, m, in or ft, not 'MM'"},
      {{"--units=", "a.obj"}, "--units needs mm, cm, m, in or ft, not ''"},
      {{"--units", "cm", "--units", "cm", "a.obj"}, "--units may be given only once"},
      {{"--scale", "2", "--units", "cm", "a.obj"}, "--scale and --units may not be given together"},
      {{"--units", "cm", "--scale", "2", "a.obj"}, "--scale and --units may not be given together"},
      {{"--y-up=yes", "a.obj"}, "unknown option '--y-up=yes'"},
      {{"--verbose", "--quiet", "a.obj"}, "--verbose and --quiet may not be given together"},
  };
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Arguments));
    const TResult result = RunCli(dir, row.Arguments);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_EQ(result.Err, "meshbridge-cli: " + row.Problem + "\nTry 'meshbridge-cli --help'.\n");
    EXPECT_EQ(result.Out, "");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.obj"});
}

TEST(Cli, UsageErrors) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const std::vector<std::vector<std::string>> calls = {
      {}, {"--bogus", "a.obj"}, {"-o"}, {"-o", "x.stl", "a.obj", "a.obj"}, {"-o", "x.stl", "-o", "y.stl", "a.obj"}};
  for (const auto& arguments : calls) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const TResult result = RunCli(dir, arguments);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_TRUE(result.Err.starts_with("meshbridge-cli: ")) << result.Err;
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.obj"});
}

TEST(Cli, HelpAndVersion) {
  TTempDir dir;
  std::vector<std::string> helpOptions = {"--help"};
#if defined(_WIN32)
  // as Windows programs take it
  helpOptions.push_back("/?");
#endif
  for (const std::string& option : helpOptions) {
    SCOPED_TRACE(option);
    const TResult help = RunCli(dir, {option});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_TRUE(help.Out.starts_with("Usage: meshbridge-cli [OPTION]... INPUT...\n")) << help.Out << help.Err;
  }
  const TResult version = RunCli(dir, {"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Out, "meshbridge-cli 1.0.0.0\n");
}

TEST(Cli, DashDashEndsOptions) {
  TTempDir dir;
  WriteFile(dir.File("-odd.obj"), kSquare);
  const TResult result = RunCli(dir, {"--", "-odd.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("-odd.stl")).size(), 84u + 2 * 50);
}

}  // namespace
