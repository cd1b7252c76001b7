#include "about/about_box.h"
#include "quenda.h"

extern "C" void QUENDA_CALL QUENDA_AboutBox(void) {
    try {
        ShowAboutBox();
    } catch (...) {
    }
}
