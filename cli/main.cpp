// meshbridge-cli: converts Wavefront OBJ files to STL from the command line, with
// the same conversion run as the window.

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRun.h"
#include "Errors.h"
#include "OutputFile.h"
#include "Process.h"

namespace {

using namespace meshbridge;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: meshbridge-cli [--ascii] [-o OUTPUT] INPUT...\n"
    "Converts each Wavefront OBJ file INPUT to an STL file, binary unless --ascii.\n"
    "\n"
    "  --ascii        write ASCII STL instead of binary STL\n"
    "  -o OUTPUT      name of the STL file (one INPUT only); by default the input\n"
    "                 name with its extension replaced by .stl\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Progress and errors go to standard error, a summary line per converted file to\n"
    "standard output. Exit status: 0 when every file converted, 1 when any did not,\n"
    "2 for a usage error, 128 + N when signal N (INT, TERM, HUP) stopped it.\n";

void PrintError(std::string_view message) {
  std::fprintf(stderr, "meshbridge-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

void PrintLine(std::FILE* stream, std::string_view text) {
  std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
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

// The run's host on a terminal: every status text that would be painted goes to
// standard error, a message box is answered with OK and its text kept for the
// error line, and a stop signal stops the run.
class TConsoleHost : public TConversionHost {
 public:
  TConsoleHost(std::string inputName, std::string outputName, bool binary)
      : inputName_(std::move(inputName)), outputName_(std::move(outputName)), binary_(binary) {}

  std::string InputName() override { return inputName_; }
  std::string OutputName() override { return outputName_; }
  bool BinaryChecked() override { return binary_; }
  void SetStatusText(std::string_view text) override { status_ = text; }
  void Repaint() override { PrintStatus(); }
  void SetCursor(TCursor) override {}
  TBoxResult MessageBox(std::string_view text, std::string_view, TBoxIcon, TBoxButtons) override {
    boxText_ = OneLine(text);
    return TBoxResult::Ok;
  }
  bool StopRequested() override { return StopSignal() != 0; }

  // the status text as the window shows it once the run has returned
  void PrintStatus() {
    if (status_ == printed_) return;
    PrintLine(stderr, status_);
    printed_ = status_;
  }
  const std::string& Status() const { return status_; }
  const std::string& BoxText() const { return boxText_; }

 private:
  std::string inputName_;
  std::string outputName_;
  bool binary_;
  std::string status_;
  std::string printed_;
  std::string boxText_;
};

// an error line that names the file at fault: "out.stl: No space left on device"
void PrintFileError(std::string_view fileName, std::string_view reason) {
  PrintError(std::string(fileName) + ": " + std::string(reason));
}

bool Convert(const std::string& inputName, const std::string& outputName, bool binary) {
  TConsoleHost host(inputName, outputName, binary);
  const auto start = std::chrono::steady_clock::now();
  try {
    const TConversionSummary summary = RunConversion(host);
    host.PrintStatus();
    if (host.Status() != kStatusComplete && host.Status() != kStatusProbablyFaulty) {
      if (!summary.FailedFile.empty())
        PrintFileError(summary.FailedFile, summary.FailureReason);
      else if (!host.BoxText().empty())
        PrintError(host.BoxText());
      return false;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // an STL written to standard output is not followed by the summary there
    std::FILE* const summaryStream = SameFile(outputName, "/dev/stdout") ? stderr : stdout;
    std::fprintf(summaryStream, "%s: %lld vertices, %lld facets, %lld triangles, %.3f seconds\n", outputName.c_str(),
                 static_cast<long long>(summary.VertexCount), static_cast<long long>(summary.FacetCount),
                 static_cast<long long>(summary.TriangleCount), seconds.count());
    return true;
  } catch (const EFileError& error) {
    host.PrintStatus();
    PrintFileError(error.FileName(), error.Reason());
    return false;
  } catch (const std::exception& error) {
    host.PrintStatus();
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
  bool binary = true;
  bool outputGiven = false;
  std::string outputName;
  std::vector<std::string> inputs;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      std::fputs(kUsage.data(), stdout);
      return kExitSuccess;
    } else if (options && argument == "--version") {
      std::printf("meshbridge-cli %s\n", MESHBRIDGE_VERSION);
      return kExitSuccess;
    } else if (options && argument == "--ascii") {
      binary = false;
    } else if (options && argument == "-o") {
      if (i + 1 == argc) return Usage("-o needs an output file name");
      if (outputGiven) return Usage("-o may be given only once");
      outputName = argv[++i];
      outputGiven = true;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      return Usage("unknown option '" + std::string(argument) + "'");
    } else {
      inputs.emplace_back(argument);
    }
  }
  if (inputs.empty()) return Usage("no input file");
  if (outputGiven && inputs.size() > 1) return Usage("-o takes one input file only");

  bool allConverted = true;
  for (const std::string& input : inputs) {
    allConverted &= Convert(input, outputGiven ? outputName : DeriveOutputName(input), binary);
    // a stop signal ends the program once its run has cleaned up, with the status a shell gives such an ending
    if (const int signal = StopSignal()) return 128 + signal;
  }
  return allConverted ? kExitSuccess : kExitFailure;
}
