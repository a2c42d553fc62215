/*
 * Checks ParseArguments on argument lists given as vectors of strings, so no process is started
 * and no file is named that has to exist. Two tables drive it: one of lines that must come back as
 * a conversion with its settings, one of lines that end in help, version or a usage error. Each
 * row is parsed afresh and stands alone, so a new case is one more row.
 */
#include "Arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace meshbridge;
using TKind = TCommand::TKind;

// What each line asks for, read without starting the program: every option,
// with its value apart or attached, "--" and "-", and the checks of the whole line.
TEST(Arguments, EachLineIsReadIntoWhatItAsksFor) {
  // The first member is the input and the rest are the expected results; rows fill them by
  // position, so the order here must match the table.
  struct TRow {
    std::vector<std::string> Arguments;
    bool Binary;
    double Scale;
    bool YUp;
    bool Verbose;
    bool Quiet;
    std::optional<std::string> Output;
    std::vector<std::string> Inputs;
  };
  // A unit becomes a scale in millimetres: "in" gives 25.4 and "m" gives 1000. "+2e1" shows that a
  // sign and an exponent are accepted, 2 x 10 = 20. After "--", "--help" is an input name like
  // "-x.obj".
  const TRow rows[] = {
      {{"a.obj"}, true, 1.0, false, false, false, std::nullopt, {"a.obj"}},
      {{"--ascii", "a.obj", "b.obj"}, false, 1.0, false, false, false, std::nullopt, {"a.obj", "b.obj"}},
      {{"a.obj", "--scale", "2.5"}, true, 2.5, false, false, false, std::nullopt, {"a.obj"}},
      {{"--scale=+2e1", "a.obj"}, true, 20.0, false, false, false, std::nullopt, {"a.obj"}},
      {{"--units", "in", "a.obj"}, true, 25.4, false, false, false, std::nullopt, {"a.obj"}},
      {{"--units=m", "--y-up", "a.obj"}, true, 1000.0, true, false, false, std::nullopt, {"a.obj"}},
      {{"-o", "out.stl", "--verbose", "a.obj"}, true, 1.0, false, true, false, "out.stl", {"a.obj"}},
      {{"--quiet", "--", "--help", "-x.obj"}, true, 1.0, false, false, true, std::nullopt, {"--help", "-x.obj"}},
      {{"-", ""}, true, 1.0, false, false, false, std::nullopt, {"-", ""}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Arguments));
    const TCommand command = ParseArguments(row.Arguments);
    // A row of another kind ends the whole test here, printing the parser's own message, since its
    // settings would mean nothing.
    ASSERT_EQ(command.Kind, TKind::Convert) << command.Problem;
    EXPECT_EQ(command.Binary, row.Binary);
    EXPECT_EQ(command.Transform.Scale, row.Scale);
    EXPECT_EQ(command.Transform.YUp, row.YUp);
    EXPECT_EQ(command.Verbose, row.Verbose);
    EXPECT_EQ(command.Quiet, row.Quiet);
    // An absent -o must stay nullopt, which differs from an empty name.
    EXPECT_EQ(command.Output, row.Output);
    EXPECT_EQ(command.Inputs, row.Inputs);
  }
}

// The first argument that decides, in order: help and version before a later
// error, an error before a later help; then the checks of the whole line.
TEST(Arguments, TheFirstDecidingArgumentDecides) {
  struct TRow {
    std::vector<std::string> Arguments;
    TKind Kind;
    std::string Problem;
  };
  // In the second row --version decides before the "-o" that lacks its value is reached.
  const TRow rows[] = {
      {{"--help", "--bogus"}, TKind::Help, ""},
      {{"a.obj", "--version", "-o"}, TKind::Version, ""},
      {{"--bogus", "--help"}, TKind::UsageError, "unknown option '--bogus'"},
      {{"-o=x.stl", "a.obj"}, TKind::UsageError, "unknown option '-o=x.stl'"},
      {{"--ascii=yes", "a.obj"}, TKind::UsageError, "unknown option '--ascii=yes'"},
      {{"a.obj", "-o"}, TKind::UsageError, "-o needs an output file name"},
      {{"-o", "x.stl", "-o", "y.stl", "a.obj"}, TKind::UsageError, "-o may be given only once"},
      {{"-o", "", "a.obj"}, TKind::UsageError, "the output file name given with -o is empty"},
      {{"a.obj", "-o", "", "--help"}, TKind::UsageError, "the output file name given with -o is empty"},
      {{"--units", "km", "--help"}, TKind::UsageError, "--units needs mm, cm, m, in or ft, not 'km'"},
      {{}, TKind::UsageError, "no input file"},
      {{"--ascii", "--"}, TKind::UsageError, "no input file"},
      {{"-o", "x.stl", "a.obj", "b.obj"}, TKind::UsageError, "-o takes one input file only"},
      {{"--quiet", "--verbose", "a.obj"}, TKind::UsageError, "--verbose and --quiet may not be given together"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Arguments));
    const TCommand command = ParseArguments(row.Arguments);
    EXPECT_EQ(command.Kind, row.Kind);
    // The wording is compared exactly, and must be empty for help and version.
    EXPECT_EQ(command.Problem, row.Problem);
  }
}

}  // namespace
