#pragma once
// A private X display for the about box tests: an Xvfb server of the test's own, the
// programs that drive it (xdotool, import), and the close request a window manager sends.
#include <X11/Xlib.h>
// Xlib's short macro names collide with other headers' identifiers.
#undef None
#undef Bool
#undef Status
#undef True
#undef False

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures/wait_until.h"

struct TProgramResult {
    int FStatus = -1; // exit status, -1 when it could not run or was killed
    std::string FOutput;
};

// Runs a program with these arguments (no shell) and collects its standard output.
inline TProgramResult RunProgram(const std::vector<std::string>& args) {
    TProgramResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        dup2(out[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.FOutput.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.FStatus = WEXITSTATUS(status);
    return result;
}

// A display's conditions often run a program to find out: polled every 20 ms, and given
// longer, as a display server on a busy machine is slow.
inline bool WaitOnDisplay(const std::function<bool()>& condition,
                          std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    return WaitUntil(condition, static_cast<int>(bound.count()), 20);
}

// Xvfb picks a free display number itself (-displayfd) and is ended by its PID.
class TXvfb {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        FPid = fork();
        if (FPid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (FPid > 0 && poll(&wait, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return false;
        FDisplay = ":" + number;
        return true;
    }
    void Stop() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    const std::string& Name() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

// The visible windows titled exactly "About...".
inline std::vector<std::string> AboutWindows() {
    const TProgramResult found =
        RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^About\\.\\.\\.$"});
    std::vector<std::string> ids;
    std::istringstream lines(found.FOutput);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

// What a window manager's close button does: a WM_DELETE_WINDOW message to the window.
// libX11 is opened at run time, as the suites link no display library.
inline bool SendDeleteWindow(const std::string& window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return false;
    auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<decltype(&XSendEvent)>(dlsym(x11, "XSendEvent"));
    auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    Display* display = open != nullptr ? open(nullptr) : nullptr;
    if (display == nullptr || atom == nullptr || send == nullptr || closeDisplay == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = atom(display, "WM_PROTOCOLS", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", 0));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = send(display, event.xclient.window, 0, NoEventMask, &event) != 0;
    closeDisplay(display); // flushes the message
    return sent;
}

// A window's picture, taken with ImageMagick's import as binary PPM.
class TScreenshot {
public:
    bool Take(const std::string& window, const std::string& path) {
        if (RunProgram({"import", "-window", window, "-depth", "8", "ppm:" + path}).FStatus != 0)
            return false;
        std::ifstream file(path, std::ios::binary);
        std::string magic;
        int depth = 0;
        file >> magic >> FWidth >> FHeight >> depth;
        file.get();
        FPixels.assign(static_cast<size_t>(FWidth) * FHeight * 3, 0);
        file.read(reinterpret_cast<char*>(FPixels.data()), static_cast<long>(FPixels.size()));
        return magic == "P6" && depth == 255 && file.good();
    }
    // Pure blue (0, 0, 255), as the links are painted, blended with the light grey
    // background where glyph edges and underlines are smoothed; a theme's own link blue
    // (red and green apart) does not count.
    bool IsBlue(int x, int y) const {
        if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return false;
        const uint8_t* p = &FPixels[(static_cast<size_t>(y) * FWidth + x) * 3];
        return p[2] >= 240 && p[2] - p[0] >= 100 && std::abs(p[0] - p[1]) <= 4;
    }

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint8_t> FPixels;
};
