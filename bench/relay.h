#pragma once
#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "timed_pipe.h"

// The bench's relays: links of two descriptors, bytes held back both ways by a TTimedPipe
// each, served by one thread until stdin ends. With a listener, every connection accepted
// is linked to a new connection of its own to the target port on loopback.
class TRelay {
public:
    TRelay(int64_t delayNs, int64_t characterNs) : FDelayNs(delayNs), FCharacterNs(characterNs) {}
    ~TRelay();
    TRelay(const TRelay&) = delete;
    TRelay& operator=(const TRelay&) = delete;

    // Takes both descriptors; they are closed when either side ends.
    void AddLink(int a, int b);
    void Listen(int listener, int targetPort);
    // Stays awake around its bytes' times instead of sleeping to them: a paced line's
    // characters leave on their time, not a wake-up later.
    void Spin() { FSpin = true; }
    void Run();

private:
    struct tagLink {
        int Fd[2];
        std::unique_ptr<TTimedPipe> Pipe[2]; // Pipe[i] carries what Fd[i] sent to the other
        bool Dead = false;
    };

    std::vector<pollfd> Watched() const;
    int64_t NextDueNs() const;
    // Reads what came on each side of every link, then writes what is due.
    void Serve(const pollfd* linkFds);
    void Accept();
    void DropDead();

    int64_t FDelayNs;
    int64_t FCharacterNs;
    int FListener = -1;
    int FTargetPort = 0;
    bool FSpin = false;
    int64_t FBusyNs = 0; // when a byte last came in or went out
    std::vector<tagLink> FLinks;
};
