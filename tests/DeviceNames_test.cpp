#include "DeviceNames.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace meshbridge;

TEST(DeviceNames, NamesThatWindowsReadsAsDevices) {
  struct TRow {
    const char* Name;
    std::string_view FileName;
    bool Disguised;
  };
  const TRow rows[] = {
      {"NUL with an extension", "nul.stl", true},
      {"in capitals", "NUL.STL", true},
      {"in mixed case", "Con.stl", true},
      {"PRN", "prn.stl", true},
      {"AUX with two extensions", "aux.txt.stl", true},
      {"the first serial port", "com1.stl", true},
      {"the last printer port", "LPT9.stl", true},
      {"a superscript one", "COM\u00B9.stl", true},
      {"a superscript three", "lpt\u00B3.stl", true},
      {"spaces before the extension", "nul  .stl", true},
      {"a dot at the end", "nul.stl.", true},
      {"dots and spaces at the end", "aux. . ", true},
      {"the device with a dot", "nul.", true},
      {"the device with a space", "com2 ", true},
      {"a stream of the device", "nul.stl:data", true},
      {"in a folder", "models\\nul.stl", true},
      {"in a folder, with slashes", "models/com3.stl", true},
      {"on a drive", "C:\\models\\aux.stl", true},
      {"on a drive, in its current folder", "c:nul.stl", true},

      {"the device by its own name", "NUL", false},
      {"in lower case", "nul", false},
      {"a port by its own name", "COM1", false},
      {"as DOS wrote it", "nul:", false},
      {"in a folder by its own name", "C:\\models\\nul", false},
      {"a longer name", "null.stl", false},
      {"a name that begins like one", "nul_1.stl", false},
      {"a name that ends like one", "xnul.stl", false},
      {"a space before it", " nul.stl", false},
      {"the device as an extension", "model.nul", false},
      {"the device as the middle part", "model.con.stl", false},
      {"the device as a folder", "nul\\part.stl", false},
      {"port 0", "com0.stl", false},
      {"port 10", "com10.stl", false},
      {"a port without a number", "lpt.stl", false},
      {"a superscript four", "com\u2074.stl", false},
      {"the console's input", "conin$.stl", false},
      {"taken as written", "\\\\?\\C:\\models\\nul.stl", false},
      {"a device path", "\\\\.\\COM1", false},
      {"on a network share", "\\\\server\\share\\nul.stl", false},
      {"on a network share, with slashes", "//server/share/aux.stl", false},
      {"an ordinary name", "part.stl", false},
      {"a drive alone", "C:", false},
      {"empty", "", false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(IsDisguisedDeviceName(row.FileName), row.Disguised) << row.FileName;
  }
}

}  // namespace
