#pragma once

// The command line's arguments read into what they ask for: one table of options
// (Arguments.cpp) says which there are, which take a value, and what each sets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRun.h"

namespace meshbridge {

// What a command line asks for: the conversion of its inputs, the help, the
// version, or nothing but a usage error (Problem says which).
struct TCommand {
  enum class TKind { Convert, Help, Version, UsageError };
  TKind Kind = TKind::Convert;
  std::string Problem;

  bool Binary = true;                 // not --ascii
  TModelTransform Transform;          // --scale or --units, --y-up
  bool Verbose = false;               // --verbose
  bool Quiet = false;                 // --quiet
  std::optional<std::string> Output;  // -o
  std::vector<std::string> Inputs;
};

// Reads arguments, those after the program's name, in order. An option's value
// follows it, or is attached with "=" to a long one ("--scale=2"); "--" ends the
// options, and an argument that starts with "-" before it, other than "-" alone,
// must be an option. The first argument that is a usage error, --help (and "/?"
// on Windows) or --version decides the command; otherwise the whole line is
// checked as one (an input at least, -o with one input only, not both --verbose
// and --quiet).
TCommand ParseArguments(const std::vector<std::string>& arguments);

}  // namespace meshbridge
