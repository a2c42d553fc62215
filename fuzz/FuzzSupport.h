#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"

namespace meshbridge::fuzzing {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* file, int line, std::string_view what) {
  std::fprintf(stderr, "%s:%d: broken promise: %.*s\n", file, line, static_cast<int>(what.size()), what.data());
  std::abort();
}

#define MESHBRIDGE_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::meshbridge::fuzzing::Fail(__FILE__, __LINE__, #condition))

// A host that converts one named file to another and keeps what the run told it.
class TFuzzHost : public TConversionHost {
 public:
  TFuzzHost(std::string input, std::string output, bool binary)
      : input_(std::move(input)), output_(std::move(output)), binary_(binary) {}

  std::string Status;
  std::vector<std::string> Painted;
  std::vector<TCursor> Cursors;
  int Boxes = 0;

  std::string InputName() override { return input_; }
  std::string OutputName() override { return output_; }
  bool BinaryChecked() override { return binary_; }
  void SetStatusText(std::string_view text) override { Status = text; }
  void Repaint() override { Painted.push_back(Status); }
  void SetCursor(TCursor cursor) override { Cursors.push_back(cursor); }
  TBoxResult MessageBox(std::string_view, std::string_view, TBoxIcon, TBoxButtons) override {
    ++Boxes;
    return TBoxResult::Ok;
  }

 private:
  std::string input_;
  std::string output_;
  bool binary_;
};

// A host that ignores everything: the reader alone needs nothing of it.
class TQuietHost : public TConversionHost {
 public:
  std::string InputName() override { return {}; }
  std::string OutputName() override { return {}; }
  bool BinaryChecked() override { return true; }
  void SetStatusText(std::string_view) override {}
  void Repaint() override {}
  void SetCursor(TCursor) override {}
  TBoxResult MessageBox(std::string_view, std::string_view, TBoxIcon, TBoxButtons) override { return TBoxResult::Ok; }
};

}  // namespace meshbridge::fuzzing
