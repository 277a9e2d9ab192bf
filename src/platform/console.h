// The console's stop requests (Ctrl-C, a terminate or hang-up request on Linux) and what a
// console program asks about its own output.
#pragma once

#include <cstdio>
#include <string_view>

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
// How many columns wide the terminal behind the stream is now; 0 when it is none or will not say.
int TerminalColumns(std::FILE* stream);

// Writes UTF-8 text so that the user reads it: a Windows console gets it as characters (it
// would read the bytes in a code page of its own); a file, a pipe or a Linux terminal gets the
// bytes themselves, through the stream's buffer. False when the stream refused them (a pipe
// whose reader has gone, a full disk); a buffered piece may only fail at the next flush.
bool WriteConsoleText(std::FILE* stream, std::string_view utf8);

// A write to a pipe whose reader has gone fails with an error instead of ending the process
// (Linux's SIGPIPE), so a console program can wind down; nothing to do on Windows.
void IgnoreBrokenPipes();

#if defined(__MINGW32__)
#define KESTRUNE_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KESTRUNE_PRINTF_FORMAT printf
#endif
// printf's formatting, written through WriteConsoleText; false as it says.
[[gnu::format(KESTRUNE_PRINTF_FORMAT, 2, 3)]] bool PrintConsoleText(std::FILE* stream,
                                                                    const char* format, ...);

}  // namespace kestrune
