#include "about/about_box.h"
#include "about/about_module.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {
// True while a box is open; taken with one atomic step so that two host threads calling
// at once still open one box.
std::atomic<bool> AboutBoxShowing{false};

// Loaded on first use and never unloaded (GTK cannot be unloaded safely). Only the thread
// that holds AboutBoxShowing touches it.
void* AboutModule = nullptr;

struct TShowingGuard {
    ~TShowingGuard() { AboutBoxShowing.store(false); }
};

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The module lies next to this library in a build tree and in the quenda folder beside it
// once installed (a system library directory keeps plug-ins apart). Only the library's own
// directory is searched: a bare name would let the loader search elsewhere.
std::string LibraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ShowAboutBox), &info) == 0 || info.dli_fname == nullptr)
        return "";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

void* LoadModule() {
    const std::string dir = LibraryDir();
    if (dir.empty()) return nullptr;
    for (const char* folder : {"", "quenda/"}) {
        const std::string path = dir + folder + QUENDA_ABOUT_MODULE;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            return module;
    }
    return nullptr;
}

decltype(&QuendaAboutShow) AboutEntry() {
    if (AboutModule == nullptr) AboutModule = LoadModule();
    if (AboutModule == nullptr) return nullptr;
    return reinterpret_cast<decltype(&QuendaAboutShow)>(dlsym(AboutModule, AboutModuleEntry));
}
} // namespace

void ShowAboutBox() {
    bool expected = false;
    if (!AboutBoxShowing.compare_exchange_strong(expected, true)) return;
    TShowingGuard guard;
    // Without a display the toolkit is not even loaded: nothing in the host changes.
    if (!HasDisplay()) return;
    if (auto entry = AboutEntry()) entry();
}
