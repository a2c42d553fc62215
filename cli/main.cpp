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
    "2 for a usage error.\n";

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
// standard error, and a message box is its text, answered with OK.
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
    PrintError(OneLine(text));
    return TBoxResult::Ok;
  }

  // the status text as the window shows it once the run has returned
  void PrintStatus() {
    if (status_ == printed_) return;
    PrintLine(stderr, status_);
    printed_ = status_;
  }
  const std::string& Status() const { return status_; }

 private:
  std::string inputName_;
  std::string outputName_;
  bool binary_;
  std::string status_;
  std::string printed_;
};

bool Convert(const std::string& inputName, const std::string& outputName, bool binary) {
  TConsoleHost host(inputName, outputName, binary);
  const auto start = std::chrono::steady_clock::now();
  try {
    const TConversionSummary summary = RunConversion(host);
    host.PrintStatus();
    if (host.Status() != kStatusComplete && host.Status() != kStatusProbablyFaulty) return false;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%s: %lld vertices, %lld facets, %lld triangles, %.3f seconds\n", outputName.c_str(),
                static_cast<long long>(summary.VertexCount), static_cast<long long>(summary.FacetCount),
                static_cast<long long>(summary.TriangleCount), seconds.count());
    return true;
  } catch (const std::exception& error) {
    host.PrintStatus();
    PrintError(error.what());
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
  for (const std::string& input : inputs)
    allConverted &= Convert(input, outputGiven ? outputName : DeriveOutputName(input), binary);
  return allConverted ? kExitSuccess : kExitFailure;
}
