#pragma once

// A conversion host for the benchmarks: it converts the names it is given,
// binary, shows nothing and answers every box Cancel.

#include <string>
#include <string_view>
#include <utility>

#include "ConversionHost.h"

class TQuietHost : public meshbridge::TConversionHost {
 public:
  TQuietHost() = default;
  TQuietHost(std::string input, std::string output) : input_(std::move(input)), output_(std::move(output)) {}
  std::string InputName() override { return input_; }
  std::string OutputName() override { return output_; }
  bool BinaryChecked() override { return true; }
  void SetStatusText(std::string_view) override {}
  void Repaint() override {}
  void SetCursor(meshbridge::TCursor) override {}
  meshbridge::TBoxResult MessageBox(std::string_view, std::string_view, meshbridge::TBoxIcon,
                                    meshbridge::TBoxButtons) override {
    return meshbridge::TBoxResult::Cancel;
  }

 private:
  std::string input_, output_;
};
