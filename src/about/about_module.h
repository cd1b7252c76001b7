#pragma once

// The one entry point of the GTK about module: shows the box and returns once it has been
// closed, 0; returns at once with -1 when the toolkit cannot start (no reachable display).
extern "C" int QuendaAboutShow();

constexpr const char* AboutModuleEntry = "QuendaAboutShow";
