// Placeholder: the about box loader is being written.
#include "about/about_box.h"

void ShowAboutBox() {}
