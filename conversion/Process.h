#pragma once

// The process around the runs: start-up, and the stop signals (INT, TERM, HUP)
// that end a run cleanly at its next step.

namespace meshbridge {

// Start-up for a program that runs conversions; call it first, once.
//
// - Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that no
//   file the program opens takes their place and receives what is meant for them.
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe, or past the file
//   size limit, fails with its error (EPIPE, EFBIG) and the run reports it,
//   instead of the program ending without a word.
// - SIGINT, SIGTERM and SIGHUP ask the run to stop (StopSignal) instead of ending
//   the program at once, so that the run removes its unfinished output first. A
//   second one of them ends the program as usual.
void PrepareProcess();

// The stop signal that came first, or 0 while none has.
int StopSignal();

// A descriptor that becomes readable once a stop signal has come, for an event
// loop to watch; -1 before PrepareProcess, or when none could be made.
int StopSignalDescriptor();

}  // namespace meshbridge
