#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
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

// runs the command-line program in dir with the given arguments
TResult RunCli(const TTempDir& dir, std::vector<std::string> arguments) {
  const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
  arguments.insert(arguments.begin(), MESHBRIDGE_CLI);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  TResult result;
  if (posix_spawn(&child, MESHBRIDGE_CLI, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.Out = ReadFile(out);
  result.Err = ReadFile(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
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
