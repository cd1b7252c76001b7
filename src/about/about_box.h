#pragma once

// Shows the about box and returns when it has been closed; returns at once when one is
// already open, when there is no display, or when the box's module is missing.
void ShowAboutBox();
