#pragma once
#include <gtk/gtk.h>

// Both run on the module's GTK thread only.

// Shows the modal about box and returns once it has been closed and taken off the display.
void RunAboutDialog();

// When QUENDA_ABOUT_DUMP names a file, writes the box's caption and every line and button,
// with its place in the window, to that file once the box has been drawn (for tests).
void ScheduleAboutDump(GtkWidget* dialog);

// Marks a label as a link to target, so that the dump can tell it.
void SetLinkTarget(GtkWidget* label, const char* target);

// g_signal_connect takes a generic function pointer; converting to void (*)() is the one
// conversion that GCC accepts without a cast warning.
template <typename F> GCallback AsCallback(F function) {
    return reinterpret_cast<GCallback>(reinterpret_cast<void (*)()>(function));
}
