#include <atomic>

#include "about/about_box.h"
#include "about/about_dialog_win32.h"

namespace {
// True while a box is open; taken in one atomic step, so that two host threads calling at
// once still open one box.
std::atomic<bool> AboutBoxShowing{false};

struct TShowingGuard {
    ~TShowingGuard() { AboutBoxShowing.store(false); }
};
} // namespace

void ShowAboutBox() {
    if (AboutBoxShowing.exchange(true)) return;
    TShowingGuard guard;
    TAboutBox box("AboutDlg", nullptr);
    box.SetTopmost(true);
    box.ShowModal();
}
