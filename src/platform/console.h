// The console's stop requests (Ctrl-C, a terminate or hang-up request on Linux) and what a
// console program asks about its own output.
#pragma once

#include <cstdio>

namespace kestrune {

// Routes the stop requests to onStop until RestoreStopHandlers; the handlers in place before
// are kept and put back then. onStop runs in a signal handler: it may only set lock-free flags.
void InstallStopHandlers(void (*onStop)());
void RestoreStopHandlers();

// For a program that does nothing but serve until told to stop: BlockStopRequests is called
// before any thread starts, so that no thread is interrupted, and WaitForStopRequest then
// returns once interrupt (Ctrl-C) or terminate arrives.
void BlockStopRequests();
void WaitForStopRequest();

// True when the stream is an interactive terminal (a progress bar may redraw its line).
bool IsTerminal(std::FILE* stream);

}  // namespace kestrune
