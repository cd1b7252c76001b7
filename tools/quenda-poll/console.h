#pragma once

// The console services the tool needs, one file per platform (console_posix.cpp,
// console_win32.cpp), chosen by which file CMake compiles.

// Whether standard output / standard error is a terminal a person watches (a console
// window on Windows; a pipe, a file or NUL is none).
bool StdoutIsTerminal();
bool StderrIsTerminal();
// Lets standard output take the cursor sequences of the table redrawn in place; false when
// the terminal cannot (the plain lines are written then).
bool EnableCursorSequences();
// Calls onFirst, on a thread of its own, at the first Ctrl-C (or the platform's request to
// end: SIGTERM, the console window closing); a second one ends the program at once with
// status 130, also while onFirst still runs.
void CatchInterrupts(void (*onFirst)());
