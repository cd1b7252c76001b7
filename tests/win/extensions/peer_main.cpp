// The Linux side of the extension tests under Wine: the tests' libmodbus slave on loopback
// TCP, and a libmodbus RTU slave (id 17) behind a null-modem cable whose other end is
// linked as a COM port of the Wine prefix. It runs the test program as its child and takes
// the program's commands over a loopback control connection, one line each, answered with
// one line ("ok" or what was asked for):
//   tcp-down, tcp-up   the TCP slave goes away, its connections closing / comes back on its port
//   com-down, com-up   the cable is pulled: the COM port's device hangs up and its name goes /
//                      a new cable is linked behind the same name
//   requests           the requests the RTU slave received since the last asking, each as
//                      hex (slave address and PDU), separated by spaces
// usage: quenda-win-peer <Wine prefix> <COM number> [--preload <library>] -- command...
// The child finds the ports in QUENDA_PEER_CONTROL and QUENDA_PEER_TCP and the COM number
// in QUENDA_TEST_COM; with --preload it runs with that library in LD_PRELOAD and
// QUENDA_TEST_PTY_SHIM set (tests/win/serial/pty_modem_shim.c).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/libmodbus_slave.h"
#include "fixtures/loopback_listener.h"
#include "fixtures/null_modem.h"

namespace {
constexpr int RtuSlaveId = 17;
constexpr int ChildLimitS = 120;

class TPeer {
public:
    explicit TPeer(std::string link) : FLink(std::move(link)) {
        FTcp = TLibmodbusSlave::Tcp();
        FTcpPort = FTcp->Port();
        ComUp();
    }
    ~TPeer() { ComDown(); }
    int TcpPort() const { return FTcpPort; }

    std::string Do(const std::string& command) {
        if (command == "tcp-down")
            FTcp.reset();
        else if (command == "tcp-up" && !FTcp)
            FTcp = TLibmodbusSlave::Tcp(FTcpPort);
        else if (command == "com-down")
            ComDown();
        else if (command == "com-up" && !FCable)
            ComUp();
        else if (command == "requests")
            return Requests();
        else
            return "unknown command " + command;
        return "ok";
    }

private:
    void ComUp() {
        FCable = std::make_unique<TNullModem>();
        FRtu = TLibmodbusSlave::Rtu(FCable->PathB(), RtuSlaveId);
        // Replaced in one step: the name never points nowhere while it exists.
        const std::string temporary = FLink + ".new";
        unlink(temporary.c_str());
        if (symlink(FCable->PathA().c_str(), temporary.c_str()) != 0 ||
            rename(temporary.c_str(), FLink.c_str()) != 0)
            std::perror("linking the COM port");
    }
    void ComDown() {
        unlink(FLink.c_str());
        FRtu.reset();
        FCable.reset();
    }
    std::string Requests() {
        if (!FRtu) return "";
        std::string text;
        for (const std::string& request : FRtu->Requests()) {
            if (!text.empty()) text += ' ';
            for (unsigned char byte : request) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", byte);
                text += hex;
            }
        }
        FRtu->ClearRequests();
        return text;
    }

    std::string FLink;
    std::unique_ptr<TLibmodbusSlave> FTcp;
    int FTcpPort = 0;
    std::unique_ptr<TNullModem> FCable;
    std::unique_ptr<TLibmodbusSlave> FRtu;
};

// Serves one control connection after another until the child has ended.
void ServeControl(int listener, TPeer& peer, const std::atomic<bool>& done) {
    while (!done) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::string line;
        char c;
        while (recv(fd, &c, 1, 0) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const std::string reply = peer.Do(line) + "\n";
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            line.clear();
        }
        close(fd);
    }
}

int RunChild(char** command, const std::string& preload) {
    const pid_t child = fork();
    if (child == 0) {
        if (!preload.empty()) {
            const char* old = std::getenv("LD_PRELOAD");
            setenv("LD_PRELOAD", (preload + (old ? " " + std::string(old) : "")).c_str(), 1);
            setenv("QUENDA_TEST_PTY_SHIM", "1", 1);
        }
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ChildLimitS);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "the test program ran over %d s\n", ChildLimitS);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
} // namespace

int main(int argc, char** argv) {
    int first = 3;
    std::string preload;
    if (argc > 4 && std::strcmp(argv[3], "--preload") == 0) {
        preload = argv[4];
        first = 5;
    }
    if (argc < first + 2 || std::strcmp(argv[first], "--") != 0) {
        std::fprintf(stderr, "usage: %s <prefix> <com> [--preload <lib>] -- command...\n", argv[0]);
        return 2;
    }
    const std::string com = argv[2];
    TPeer peer(std::string(argv[1]) + "/dosdevices/com" + com);
    int controlPort = 0;
    const int listener = ListenOnLoopback(controlPort, 4);
    setenv("QUENDA_PEER_CONTROL", std::to_string(controlPort).c_str(), 1);
    setenv("QUENDA_PEER_TCP", std::to_string(peer.TcpPort()).c_str(), 1);
    setenv("QUENDA_TEST_COM", com.c_str(), 1);
    std::atomic<bool> done{false};
    std::thread control(ServeControl, listener, std::ref(peer), std::cref(done));
    const int status = RunChild(argv + first + 1, preload);
    done = true;
    control.join();
    close(listener);
    return status;
}
