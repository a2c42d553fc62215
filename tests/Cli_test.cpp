#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace {

using namespace meshbridge::testing;

struct TResult {
  int ExitStatus = -1;
  std::string Out;
  std::string Err;
};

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

constexpr std::string_view kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n\n";

TEST(Cli, ConvertsEachInputBesideIt) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  WriteFile(dir.File("b.model.obj"), kSquare);
  const TResult result = RunCli(dir, {"a.obj", "b.model.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("a.stl")).size(), 84u + 2 * 50);
  EXPECT_EQ(ReadFile(dir.File("b.model.stl")).size(), 84u + 2 * 50);
  const std::string progress =
      "Reading Obj File\nCounting Vertices, Lines = 6\nReading 4 Vertices\nCounting Facets\nReading 1 Facets\n"
      "Reading Facet 0 of 1\nCounting STL Triangles\nConversion Complete\n";
  EXPECT_EQ(result.Err, progress + progress);
  EXPECT_TRUE(result.Out.starts_with("a.stl: 4 vertices, 1 facets, 2 triangles, ")) << result.Out;
  EXPECT_NE(result.Out.find("\nb.model.stl: 4 vertices, 1 facets, 2 triangles, "), std::string::npos) << result.Out;
}

TEST(Cli, AsciiToANamedOutput) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"--ascii", "-o", "named.txt", "a.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(ReadFile(dir.File("named.txt")).starts_with("solid named.txt\r\n"));
  EXPECT_NE(result.Err.find("Saving Ascii STL File to Disc\nConversion Complete\n"), std::string::npos);
}

TEST(Cli, ProbablyFaultyStillSucceeds) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), "v 0 0 0\n");
  const TResult result = RunCli(dir, {"a.obj"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(result.Err.ends_with("\nConversion Complete, but is probably faulty.\n")) << result.Err;
}

TEST(Cli, FailuresAreReportedAndTheRestGoesOn) {
  TTempDir dir;
  WriteFile(dir.File("bad.obj"), "v 0 0 0\nv 1 0 0\nf 1 2 3\n\n\n\n");
  WriteFile(dir.File("good.obj"), kSquare);
  const TResult result = RunCli(dir, {"missing.obj", "bad.obj", "good.obj"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(
      result.Err.starts_with("Conversion Failed, problem with reading input file.\n"
                             "meshbridge-cli: missing.obj: No such file or directory\n"))
      << result.Err;
  EXPECT_NE(result.Err.find("Counting STL Triangles\nmeshbridge-cli: bad.obj: Facet 1 refers to vertex 3, but the "
                            "file has 2 vertices\n"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.obj", "good.obj", "good.stl"}));
}

TEST(Cli, UnwritableBinaryOutputFails) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"-o", "missing/a.stl", "a.obj"});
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

TEST(Cli, ClosedStandardDescriptorsDoNotReachTheOutput) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const TResult result = RunCli(dir, {"--ascii", "-o", "x.stl", "a.obj"}, {.Closed = {0, 1, 2}});
  EXPECT_EQ(result.ExitStatus, 0);
  const std::string stl = ReadFile(dir.File("x.stl"));
  EXPECT_TRUE(stl.starts_with("solid x.stl\r\n facet normal ")) << stl.substr(0, 80);
  EXPECT_TRUE(stl.ends_with("endsolid\r\n"));
  EXPECT_EQ(stl.find("Conversion"), std::string::npos) << "a status text went into the STL";
}

TEST(Cli, StandardOutputTakesTheStlAndTheSummaryGoesAside) {
  TTempDir dir;
  WriteFile(dir.File("a.obj"), kSquare);
  const int out = ::open(dir.File("piped.stl").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  const TResult result = RunCli(dir, {"-o", "/dev/stdout", "a.obj"}, {.Out = out});
  ::close(out);
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(ReadFile(dir.File("piped.stl")).size(), 84u + 2 * 50);
  EXPECT_NE(result.Err.find("/dev/stdout: 4 vertices, 1 facets, 2 triangles, "), std::string::npos) << result.Err;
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
    const TResult result = RunCli(dir, {"-o", "b.stl", "a.obj"}, {.Err = pipe});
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
    const pid_t child = StartCli(dir, {"a.obj", "b.obj"}, {.Err = pipe[1]});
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
  const TResult help = RunCli(dir, {"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_TRUE(help.Out.starts_with("Usage: meshbridge-cli [--ascii] [-o OUTPUT] INPUT...\n"));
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
