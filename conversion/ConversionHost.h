#pragma once

// What a run asks of its host (the window, the command line, a test): the
// names, the format, status texts, progress, the cursor, a message box, a stop.

#include <functional>
#include <string>
#include <string_view>

#include "Errors.h"

namespace meshbridge {

// The screen cursor during a run.
enum class TCursor { crDefault = 0, crHourGlass = -11 };

enum class TBoxIcon { Information, Error };
enum class TBoxButtons { Ok, OkCancel };
enum class TBoxResult { Ok, Cancel };

// What a conversion run needs of the window that hosts it: the six window
// operations and a modal message box. The window implements it; tests and the
// command line use their own.
class TConversionHost {
 public:
  virtual ~TConversionHost() = default;

  // The input name (the text of Edit1).
  virtual std::string InputName() = 0;
  // The output name (the text of Edit2).
  virtual std::string OutputName() = 0;
  // Whether binary STL is chosen (the check box Binary).
  virtual bool BinaryChecked() = 0;
  // Replaces the status text (the caption of Label3).
  virtual void SetStatusText(std::string_view text) = 0;
  // Repaints the whole window before returning, so that a new status text is on
  // the screen while the run goes on.
  virtual void Repaint() = 0;
  // Sets the application-wide cursor.
  virtual void SetCursor(TCursor cursor) = 0;
  // Shows a modal message box and returns when the user has closed it.
  virtual TBoxResult MessageBox(std::string_view text, std::string_view caption, TBoxIcon icon,
                                TBoxButtons buttons) = 0;
  // Whether the user has asked the run to stop. Asked at every progress step and
  // between the writers' batches, from any of the run's threads, so it must be
  // safe to call from any thread. No stop is asked for unless a host says so.
  virtual bool StopRequested() { return false; }
  // The fraction of the run done, from 0 to 1, reading and writing both: told at
  // most about 60 times a second, and 1 when the run has written its file. Called
  // from any of the run's threads, one call at a time. A host that shows no
  // progress of its own need not take it.
  virtual void ShowProgress(double /*fraction*/) {}
};

// How far a step of the run (the load, the reading, the writing) has gone: called
// with the fraction of the step done, from 0 to 1, never less than before, from
// one thread at a time. Empty for a step whose progress nobody follows.
using TStepProgress = std::function<void(double)>;

// Throws ECancelled when the host asks the run to stop.
inline void StopIfRequested(TConversionHost& host) {
  if (host.StopRequested()) throw ECancelled();
}

// A progress step: stops the run when the host asks it to, else sets the status
// text and repaints at once.
inline void ShowStatus(TConversionHost& host, std::string_view text) {
  StopIfRequested(host);
  host.SetStatusText(text);
  host.Repaint();
}

}  // namespace meshbridge
