#include "about/about_dialog_gtk.h"
#include "about/about_module.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// The hand-over between a calling thread and the GTK thread.
struct TGtkThreadLink {
    std::mutex FCalls; // one box at a time, whoever calls
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FRequested = false;
    bool FDone = false;
    int FResult = 0;
};

// Never freed: the GTK thread waits on it until the process ends.
TGtkThreadLink& Link() {
    static TGtkThreadLink* link = new TGtkThreadLink;
    return *link;
}

// GTK must keep to the thread that initialised it, and the host may call from any thread.
// Hosts also keep their own locale: GTK is told not to set it.
bool InitialiseGtk() {
    static bool localeKept = false;
    if (!localeKept) gtk_disable_setlocale();
    localeKept = true;
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

// Between two boxes this thread sleeps and GTK is left untouched; a failed start is tried
// again on the next request.
[[noreturn]] void GtkThreadMain(TGtkThreadLink* link) {
    bool initialised = false;
    for (;;) {
        std::unique_lock<std::mutex> lock(link->FLock);
        link->FChanged.wait(lock, [link] { return link->FRequested; });
        link->FRequested = false;
        lock.unlock();
        if (!initialised) initialised = InitialiseGtk();
        if (initialised) RunAboutDialog();
        lock.lock();
        link->FResult = initialised ? 0 : -1;
        link->FDone = true;
        link->FChanged.notify_all();
    }
}

bool StartGtkThread(TGtkThreadLink& link) {
    static bool started = false;
    if (!started) {
        try {
            std::thread(GtkThreadMain, &link).detach();
            started = true;
        } catch (...) {
            return false;
        }
    }
    return true;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int QuendaAboutShow() {
    TGtkThreadLink& link = Link();
    std::lock_guard<std::mutex> calls(link.FCalls);
    if (!StartGtkThread(link)) return -1;
    std::unique_lock<std::mutex> lock(link.FLock);
    link.FDone = false;
    link.FRequested = true;
    link.FChanged.notify_all();
    link.FChanged.wait(lock, [&link] { return link.FDone; });
    return link.FResult;
}
