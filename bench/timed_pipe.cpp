#include "timed_pipe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

void TTimedPipe::Push(const char* bytes, size_t count, int64_t nowNs) {
    for (size_t i = 0; i < count; ++i) {
        // A character starts when it has arrived and the one before it is through.
        FWireFreeNs = std::max(nowNs + FDelayNs, FWireFreeNs) + FCharacterNs;
        FBytes.push_back(tagByte{FWireFreeNs, bytes[i]});
    }
}

bool TTimedPipe::Flush(int fd, int64_t nowNs) {
    FOut.clear();
    for (const tagByte& byte : FBytes) {
        if (byte.DueNs > nowNs) break;
        FOut += byte.Value;
    }
    FBlocked = false;
    if (FOut.empty()) return true;
    ssize_t written = write(fd, FOut.data(), FOut.size());
    if (written < 0 && errno != EAGAIN) return false;
    size_t done = written < 0 ? 0 : static_cast<size_t>(written);
    FBytes.erase(FBytes.begin(), FBytes.begin() + static_cast<long>(done));
    FBlocked = done < FOut.size();
    return true;
}

int64_t TTimedPipe::NextDueNs() const {
    return FBytes.empty() ? std::numeric_limits<int64_t>::max() : FBytes.front().DueNs;
}
