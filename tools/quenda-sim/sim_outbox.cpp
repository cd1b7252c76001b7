#include "sim_outbox.h"

#include <algorithm>

void TSimOutbox::Add(const ByteString& frame, int delayMs) {
    TClock::time_point due = TClock::now() + std::chrono::milliseconds(delayMs);
    // Never before an earlier answer: a master sees them in request order.
    if (!FWaiting.empty()) due = std::max(due, FWaiting.back().Due);
    FWaiting.push_back(tagWaiting{due, frame});
}

ByteString TSimOutbox::TakeDue() {
    ByteString out;
    TClock::time_point now = TClock::now();
    while (!FWaiting.empty() && FWaiting.front().Due <= now) {
        out += FWaiting.front().Frame;
        FWaiting.pop_front();
    }
    return out;
}

int TSimOutbox::MsUntilNext(int limit) const {
    if (FWaiting.empty()) return limit;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(FWaiting.front().Due - TClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, limit));
}
