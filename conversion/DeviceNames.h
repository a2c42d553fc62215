#pragma once

// Whether a file name stands for a Windows device (nul.stl, COM1.txt.stl):
// pure, so that it is tested on every system.

#include <string_view>

namespace meshbridge {

// Windows' device names, as a file name can stand for them.
//
// Windows reads a name whose last part is CON, PRN, AUX, NUL, COM1 to COM9 or
// LPT1 to LPT9 (COM and LPT also with the digits ¹, ² and ³), in any case, as
// that device. Up to Windows 10 (and under Wine) it does so too when the part
// goes on with an extension or ends in dots or spaces: "nul.stl", "COM1.txt.stl",
// "aux .stl" and "nul." are the devices NUL, COM1, AUX and NUL, so that no file
// of such a name can be made. Windows 11 still reads the trailing dots and
// spaces so, but takes a name with an extension as a file's, which the older
// systems could then not open.

// Whether Windows reads name as a device although its last part is not written
// as the device's own name (NUL, or NUL: as DOS wrote it): a name that looks like
// a file's and is not. A name that begins with two slashes or backslashes (a
// network path \\server\share\..., or \\?\ and \\.\, which Windows takes as
// written) is never one. The name is UTF-8; it may use / or \ between folders
// and begin with a drive (C:).
bool IsDisguisedDeviceName(std::string_view name);

}  // namespace meshbridge
