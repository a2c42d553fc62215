// meshbridge-cli: converts Wavefront OBJ files to STL from the command line, with
// the same conversion run as the window.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "ConversionRun.h"
#include "Errors.h"
#include "OutputFile.h"
#include "Platform.h"
#include "Process.h"
#include "SummaryText.h"
#include "Terminal.h"

namespace {

using namespace meshbridge;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: meshbridge-cli [OPTION]... INPUT...\n"
    "Converts each Wavefront OBJ file INPUT to an STL file, binary unless --ascii.\n"
    "\n"
    "  --ascii          write ASCII STL instead of binary STL\n"
    "  -o OUTPUT        name of the STL file (one INPUT only); by default the input\n"
    "                   name with its extension replaced by .stl\n"
    "  --scale FACTOR   multiply every coordinate by FACTOR, a positive number\n"
    "  --units UNIT     the unit the model was made in, mm, cm, m, in or ft: its\n"
    "                   coordinates become millimetres, the unit slicers read STL in\n"
    "                   (the same as --scale 1, 10, 1000, 25.4 or 304.8)\n"
    "  --y-up           turn a model whose up axis is Y so that its up is Z:\n"
    "                   x, y, z becomes x, -z, y\n"
    "  --verbose        print every progress text on a line of its own\n"
    "  --quiet          print errors only: no summary and no warnings\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "A summary line per converted file goes to standard output: the counts, the\n"
    "model's size along x, y and z in output units, and the time. Errors go to\n"
    "standard error, and warnings of what the STL does not get of an input (one\n"
    "line a kind: coordinates that are not numbers, corners that are not plain\n"
    "vertex numbers, facets of fewer than 3 corners, concave facets too large\n"
    "to split and so fanned, lines, points, curves and surfaces, byte order\n"
    "marks inside the text); progress too when it is a terminal, on one line\n"
    "that each text replaces, after the percent of the run done, the outcome\n"
    "staying on a line of its own.\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when any did not, 2 for a usage\n"
    "error, 128 + N when signal N (INT, TERM, HUP) stopped it.\n";

// How the status texts of a run reach standard error.
enum class TProgress {
  Lines,    // every text on a line of its own, as scripts read them (--verbose)
  OneLine,  // on a terminal: each text replaces the one before, the outcome stays
  None,     // errors only (--quiet, or standard error is no terminal)
};

// On a terminal, a count that goes on in the same step ("Reading Facet 3000 of
// 9000") is painted no more often than this: a reader sees no more, and a slow
// terminal would hold the run up. A new step is painted at once, so that the line
// never keeps a step the run has left.
constexpr std::chrono::milliseconds kPaintInterval(40);

// whether two texts differ in their numbers alone
bool SameButForNumbers(std::string_view a, std::string_view b) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
    } else if (a[i++] != b[j++]) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

// Text that may come from outside the program (a file's name, the text of a bad
// corner) as it goes to a terminal: a control character, which the terminal would
// act on (end the line, move the cursor, retitle the window), is shown as "?", as
// the ASCII file's solid line shows it, so that one message stays one line. The
// C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      shown += '?';
      ++i;
    } else {
      shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
  }
  return shown;
}

void PrintError(std::string_view message) {
  const std::string shown = Printable(message);
  std::fprintf(stderr, "meshbridge-cli: %s\n", shown.c_str());
}

// Writes text on standard output at once: false, with an error line, when it
// cannot be written (a full disk, a reader that has gone), which fails the
// program as any lost output does.
bool WriteOutput(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  const int error = errno;
  PrintError("standard output: " +
             (error != 0 ? std::generic_category().message(error) : std::string("Input/output error")));
  return false;
}

void PrintLine(std::FILE* stream, std::string_view text) {
  const std::string shown = Printable(text);
  std::fprintf(stream, "%s\n", shown.c_str());
}

// a message box's text on one line: its lines joined by single spaces
std::string OneLine(std::string_view text) {
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) {
      if (!line.empty()) line += ' ';
      line += part;
    }
    start = end + 1;
  }
  return line;
}

// The run's host on the command line: every status text that would be painted
// goes to standard error as progress says, a message box is answered with OK and
// its text kept for the error line, and a stop signal stops the run. On a
// terminal the line shows the fraction of the run done as a percent before the
// text ("42% Reading Facet 3000 of 9000"); it is told from the writer's threads
// too, hence the lock.
class TConsoleHost : public TConversionHost {
 public:
  TConsoleHost(std::string inputName, std::string outputName, bool binary, TProgress progress)
      : inputName_(std::move(inputName)), outputName_(std::move(outputName)), binary_(binary), progress_(progress) {}

  std::string InputName() override { return inputName_; }
  std::string OutputName() override { return outputName_; }
  bool BinaryChecked() override { return binary_; }
  void SetStatusText(std::string_view text) override {
    const std::lock_guard hold(lock_);
    status_ = text;
  }
  void Repaint() override {
    const std::lock_guard hold(lock_);
    if (progress_ == TProgress::Lines) PrintStatus();
    if (progress_ == TProgress::OneLine) PaintStatus();
  }
  void SetCursor(TCursor) override {}
  TBoxResult MessageBox(std::string_view text, std::string_view, TBoxIcon, TBoxButtons) override {
    boxText_ = OneLine(text);
    return TBoxResult::Ok;
  }
  bool StopRequested() override { return StopSignal() != 0; }
  void ShowProgress(double fraction) override {
    if (progress_ != TProgress::OneLine) return;
    const std::lock_guard hold(lock_);
    percent_ = static_cast<int>(fraction * 100);
    PaintStatus();
  }

  // the outcome's text, which the run ends with, as the window shows it once the
  // run has returned: before an error line or the summary
  void EndStatus() {
    const std::lock_guard hold(lock_);
    if (progress_ == TProgress::Lines) PrintStatus();
    // "\r" goes back to the start of the line and "\x1b[K" clears the rest of it
    if (progress_ == TProgress::OneLine) std::fprintf(stderr, "\r%s\x1b[K\n", status_.c_str());
  }
  const std::string& BoxText() const { return boxText_; }

 private:
  void PrintStatus() {
    if (status_ == shown_) return;
    PrintLine(stderr, status_);
    shown_ = status_;
  }
  void PaintStatus() {
    const auto now = std::chrono::steady_clock::now();
    std::string line = std::to_string(percent_) + "% " + status_;
    if (now < nextPaint_ && SameButForNumbers(line, shown_)) return;
    // a text as wide as the line or wider would wrap, and each next one would leave a line behind
    const int columns = StandardErrorColumns();
    if (columns > 1 && line.size() > static_cast<std::size_t>(columns - 1)) line.resize(columns - 1);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    nextPaint_ = now + kPaintInterval;
    shown_ = std::move(line);
  }

  std::string inputName_;
  std::string outputName_;
  bool binary_;
  TProgress progress_;
  std::mutex lock_;
  std::string status_;
  int percent_ = 0;
  std::string shown_;  // the text last printed, or the line last painted on the terminal
  std::chrono::steady_clock::time_point nextPaint_;
  std::string boxText_;
};

// an error line that names the file at fault: "out.stl: No space left on device"
void PrintFileError(std::string_view fileName, std::string_view reason) {
  PrintError(std::string(fileName) + ": " + std::string(reason));
}

// "out.stl: 8 vertices, 6 facets, 12 triangles, size 120 x 80 x 35.5, 0.012 seconds"
std::string SummaryLine(std::string_view outputName, const TConversionSummary& summary, double seconds) {
  std::string line(outputName);
  line += ": " + CountsText(summary);
  if (const std::optional<std::string> size = ExtentText(summary)) line += ", size " + *size;
  char time[64];
  std::snprintf(time, sizeof time, ", %.3f seconds", seconds);
  return line + time;
}

// What main passes to each conversion.
struct TSettings {
  bool Binary = true;
  TModelTransform Transform;
  TProgress Progress = TProgress::None;
  bool Summary = true;
  bool Warnings = true;
};

bool Convert(const std::string& inputName, const std::string& outputName, const TSettings& settings) {
  TConsoleHost host(inputName, outputName, settings.Binary, settings.Progress);
  const auto start = std::chrono::steady_clock::now();
  const TConversionSummary summary = RunConversion(host, settings.Transform);
  host.EndStatus();
  // what the STL does not get of the input, whether or not the run went on to write it
  if (settings.Warnings) {
    for (const std::string& warning : WarningTexts(summary.Warnings)) PrintFileError(inputName, "warning: " + warning);
    for (const std::string& warning : summary.OutputWarnings) PrintFileError(outputName, "warning: " + warning);
  }
  if (!Succeeded(summary.Outcome)) {
    // a cancelled run has said so in its status alone
    if (!summary.FailedFile.empty())
      PrintFileError(summary.FailedFile, summary.FailureReason);
    else if (!host.BoxText().empty())
      PrintError(host.BoxText());
    return false;
  }
  try {
    if (!settings.Summary) return true;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // an STL written to standard output is not followed by the summary there
    std::FILE* const summaryStream = SameFile(outputName, "/dev/stdout") ? stderr : stdout;
    const std::string line = SummaryLine(outputName, summary, seconds.count());
    if (summaryStream == stdout) return WriteOutput(Printable(line) + '\n');
    PrintLine(summaryStream, line);
    return true;
  } catch (const std::exception& error) {
    // no memory left for the summary
    PrintFileError(inputName, error.what());
    return false;
  }
}

int Usage(std::string_view problem) {
  PrintError(problem);
  std::fputs("Try 'meshbridge-cli --help'.\n", stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  const TCommand command = ParseArguments({arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()});
  switch (command.Kind) {
    case TCommand::TKind::UsageError:
      return Usage(command.Problem);
    case TCommand::TKind::Help:
      return WriteOutput(kUsage) ? kExitSuccess : kExitFailure;
    case TCommand::TKind::Version:
      return WriteOutput("meshbridge-cli " MESHBRIDGE_VERSION "\n") ? kExitSuccess : kExitFailure;
    case TCommand::TKind::Convert:
      break;
  }
  TSettings settings;
  settings.Binary = command.Binary;
  settings.Transform = command.Transform;
  if (command.Verbose)
    settings.Progress = TProgress::Lines;
  else if (!command.Quiet && StandardErrorIsTerminal())
    settings.Progress = TProgress::OneLine;
  settings.Summary = !command.Quiet;
  settings.Warnings = !command.Quiet;

  bool allConverted = true;
  // the inputs and outputs of the conversions so far, so that no input's output replaces another's
  std::vector<std::pair<std::string, std::string>> done;
  for (const std::string& input : command.Inputs) {
    const std::string output = command.Output ? *command.Output : DeriveOutputName(input);
    const auto before = std::find_if(done.begin(), done.end(), [&output](const auto& earlier) {
      return earlier.second == output || MayBeSameFile(earlier.second, output);
    });
    if (before != done.end()) {
      PrintFileError(input,
                     "Not converted: its output " + output + " is that of " + before->first + ", converted before it");
      allConverted = false;
      continue;
    }
    done.emplace_back(input, output);
    const bool converted = Convert(input, output, settings);
    allConverted &= converted;
    // A stop signal ends the program once its run has cleaned up, with the status a shell gives such an ending,
    // when it stopped something: this run, or the files after it. A run whose output was in place when the
    // signal came has converted its file, and said so.
    const bool last = &input == &command.Inputs.back();
    if (const int signal = StopSignal(); signal && (!last || !converted)) return 128 + signal;
  }
  return allConverted ? kExitSuccess : kExitFailure;
}
