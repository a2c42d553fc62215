/*
 * Turns the argument list into one TCommand in a single pass from left to right. ParseArguments
 * takes each argument as an input, the end of the options, a request for help or version, or an
 * option; for an option it finds the row in kOptions, settles the value and calls the row's Apply,
 * which writes into the shared TParse or returns a problem's text. The first problem ends the
 * pass, while the rules on the line as a whole wait until the loop is over.
 */
#include "Arguments.h"

#include <charconv>
#include <cmath>

namespace meshbridge {

namespace {

// Windows programs show their help for /? as well; elsewhere it is a file's name
#if defined(_WIN32)
constexpr bool kSlashQuestionMarkIsHelp = true;
#else
constexpr bool kSlashQuestionMarkIsHelp = false;
#endif

// What the options read so far have set, beyond the command itself: which one set
// the scale ("--scale" or "--units"), and whether -o has been given.
struct TParse {
  TCommand Command;
  // empty until a scale is set; it views the literal its table row passes, so it needs no copy
  std::string_view ScaleOption;
};

// Applies an option, with its value when it takes one; returns a usage problem, or nothing.
using TApply = std::optional<std::string> (*)(TParse& parse, std::string_view value);

struct TOption {
  std::string_view Name;
  bool TakesValue;
  TApply Apply;
};

// FACTOR of --scale: a positive finite number in full, none otherwise
std::optional<double> ScaleFactor(std::string_view text) {
  // from_chars accepts no leading plus, so one is dropped: "+2" reads as 2, while "++2" still
  // fails
  if (text.starts_with('+')) text.remove_prefix(1);
  double factor = 0.0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, factor);
  // stop short of end means text is left over, as in "2mm"; from_chars also reads "inf" and "nan",
  // which isfinite refuses, and the last test refuses zero and negative numbers
  if (error != std::errc() || stop != end || !std::isfinite(factor) || !(factor > 0.0)) return std::nullopt;
  return factor;
}

std::optional<double> UnitFactor(std::string_view name) {
  for (const TModelUnit& unit : kModelUnits)
    if (name == unit.Symbol) return unit.Millimetres;
  return std::nullopt;
}

// "mm, cm, m, in or ft": the units' symbols, as a reader lists them
std::string UnitSymbols() {
  std::string list;
  const std::size_t count = std::size(kModelUnits);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += kModelUnits[i].Symbol;
  }
  return list;
}

// --scale and --units: one of them, once
std::optional<std::string> SetScale(TParse& parse, std::string_view option, std::optional<double> factor,
                                    std::string_view value, std::string_view wanted) {
  // The repeat is tested first, or "--scale 2 --scale 3" would be told that it mixes two options.
  // Both tests come before the factor's, so a second option is refused for being there, whatever
  // its value.
  if (parse.ScaleOption == option) return std::string(option) + " may be given only once";
  if (!parse.ScaleOption.empty()) return "--scale and --units may not be given together";
  if (!factor) return std::string(option) + " needs " + std::string(wanted) + ", not '" + std::string(value) + "'";
  parse.Command.Transform.Scale = *factor;
  parse.ScaleOption = option;
  return std::nullopt;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer TApply. Those
// that return both a text and nullopt must spell out their return type, since it could not be
// deduced from two different ones.
constexpr TOption kOptions[] = {
    {"--ascii", false,
     [](TParse& parse, std::string_view) -> std::optional<std::string> {
       parse.Command.Binary = false;
       return std::nullopt;
     }},
    {"-o", true,
     [](TParse& parse, std::string_view value) -> std::optional<std::string> {
       if (parse.Command.Output) return "-o may be given only once";
       if (value.empty()) return "the output file name given with -o is empty";
       parse.Command.Output = std::string(value);
       return std::nullopt;
     }},
    {"--scale", true,
     [](TParse& parse, std::string_view value) {
       return SetScale(parse, "--scale", ScaleFactor(value), value, "a positive finite number");
     }},
    {"--units", true,
     [](TParse& parse, std::string_view value) {
       return SetScale(parse, "--units", UnitFactor(value), value, UnitSymbols());
     }},
    {"--y-up", false,
     [](TParse& parse, std::string_view) -> std::optional<std::string> {
       parse.Command.Transform.YUp = true;
       return std::nullopt;
     }},
    {"--verbose", false,
     [](TParse& parse, std::string_view) -> std::optional<std::string> {
       parse.Command.Verbose = true;
       return std::nullopt;
     }},
    {"--quiet", false,
     [](TParse& parse, std::string_view) -> std::optional<std::string> {
       parse.Command.Quiet = true;
       return std::nullopt;
     }},
};

// starts from a fresh command, so nothing that earlier options set goes along with the problem
TCommand UsageError(std::string problem) {
  TCommand command;
  command.Kind = TCommand::TKind::UsageError;
  command.Problem = std::move(problem);
  return command;
}

TCommand Only(TCommand::TKind kind) {
  TCommand command;
  command.Kind = kind;
  return command;
}

}  // namespace

TCommand ParseArguments(const std::vector<std::string>& arguments) {
  TParse parse;
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // after "--" even "-x.obj" or "--help" is an input
    if (!options || argument == "-" || !argument.starts_with('-')) {
      if (options && kSlashQuestionMarkIsHelp && argument == "/?") return Only(TCommand::TKind::Help);
      parse.Command.Inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options = false;
      continue;
    }
    if (argument == "--help") return Only(TCommand::TKind::Help);
    if (argument == "--version") return Only(TCommand::TKind::Version);
    // a long option's value may be attached: "--scale=2"
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
    // With no "=" found, equals is npos and substr gives the whole argument. "-o=x" is not split
    // either, so it matches no row and is unknown.
    const std::string_view name = argument.substr(0, equals);
    const TOption* option = nullptr;
    for (const TOption& each : kOptions)
      if (each.Name == name && (equals == std::string_view::npos || each.TakesValue)) option = &each;
    // also reached by "--ascii=1", as a row that takes no value does not match an attached one
    if (!option) return UsageError("unknown option '" + std::string(argument) + "'");
    std::string_view value;
    if (equals != std::string_view::npos) {
      // "--scale=" gives an empty value here, which ScaleFactor refuses, and does not reach for
      // the next argument
      value = argument.substr(equals + 1);
    } else if (option->TakesValue) {
      if (i + 1 == arguments.size())
        return UsageError(name == "-o" ? "-o needs an output file name" : std::string(name) + " needs a value");
      // the next argument is the value whatever it looks like: "-o --ascii" names the output
      // "--ascii"
      value = arguments[++i];
    }
    if (std::optional<std::string> problem = option->Apply(parse, value)) return UsageError(std::move(*problem));
  }
  TCommand& command = parse.Command;
  // tested after the loop because options may also follow the inputs
  if (command.Inputs.empty()) return UsageError("no input file");
  if (command.Output && command.Inputs.size() > 1) return UsageError("-o takes one input file only");
  if (command.Verbose && command.Quiet) return UsageError("--verbose and --quiet may not be given together");
  // command is a reference into parse, so without the move the return would copy it
  return std::move(command);
}

}  // namespace meshbridge
