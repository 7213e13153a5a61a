// The application shell back to its state at program start (tests).
#pragma once

namespace vrx {

// Status line, window values, exit and main-loop state, request flags and the shell's test seams; the
// main window is removed. Call only while no thread of the shell runs.
void gf_resetApplicationShell();

}  // namespace vrx
