#include "sim_faults.h"

#include <algorithm>

#include "protocol/codecs.h"

namespace {

int WordAt(const ByteString& pdu, size_t at) {
    return at + 1 < pdu.size() ? ByteAt(pdu, at) * 256 + ByteAt(pdu, at + 1) : -1;
}

} // namespace

TSimFaultDice::TSimFaultDice(const tagSimFaults& faults)
    : FFaults(faults), FRandom(std::random_device{}()) {}

// The 1-based address run of a data request (of 23: its read run); functions without one
// (8, 17, 43) touch none.
bool TSimFaultDice::Touches(const ByteString& pdu) const {
    if (pdu.empty()) return false;
    int function = ByteAt(pdu, 0);
    int first = WordAt(pdu, 1) + 1, quantity = 1;
    if (function == 8 || function == 17 || function > 23 || first < 1) return false;
    if (function <= 4 || function == 15 || function == 16 || function == 23)
        quantity = std::max(1, WordAt(pdu, 3));
    return first <= FFaults.ExceptionLast && first + quantity - 1 >= FFaults.ExceptionFirst;
}

tagSimVerdict TSimFaultDice::Roll(const ByteString& pdu) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    tagSimVerdict v;
    if (FFaults.Exception && Touches(pdu)) v.Exception = FFaults.Exception;
    // A probability of 1 always strikes, 0 never.
    v.Drop = FFaults.Drop > 0 && chance(FRandom) < FFaults.Drop;
    v.Corrupt = !v.Drop && FFaults.Corrupt > 0 && chance(FRandom) < FFaults.Corrupt;
    v.DelayMs = FFaults.DelayMs;
    if (FFaults.JitterMs > 0)
        v.DelayMs += std::uniform_int_distribution<int>(0, FFaults.JitterMs)(FRandom);
    return v;
}

ByteString CorruptFrame(TSimFraming framing, ByteString frame) {
    if (frame.size() < 4) return frame;
    switch (framing) {
    case TSimFraming::Rtu:
        frame[frame.size() - 1] = static_cast<char>(ByteAt(frame, frame.size() - 1) ^ 0xFF);
        break;
    case TSimFraming::Ascii: {
        // The LRC's last hex digit, swapped for another hex digit.
        char& digit = frame[frame.size() - 3];
        digit = digit == '0' ? '1' : '0';
        break;
    }
    default:
        frame[0] = static_cast<char>(ByteAt(frame, 0) ^ 0xFF);
    }
    return frame;
}

std::string DescribeVerdict(const tagSimVerdict& v) {
    std::string text;
    if (v.Drop) return "fault   dropped: no answer";
    if (v.Exception) text += " exception " + std::to_string(v.Exception);
    if (v.Corrupt) text += " corrupt";
    if (v.DelayMs > 0) text += " delay " + std::to_string(v.DelayMs) + " ms";
    return text.empty() ? "" : "fault  " + text;
}
