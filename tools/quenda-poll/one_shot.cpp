/*
 * Turns the parsed options into direct Modbus requests on the open channel and prints what was
 * read or written. A read sizes its buffers with ValueOffset, cuts the span into requests of a
 * legal length, fills the buffers piece by piece and formats the values once the last piece has
 * arrived. A plain write encodes its texts first and is cut the same way, while mask write and
 * read/write each go out as a single request. The Run functions return the exit status: 0 for
 * success, 1 for a failed request, 2 for values refused before anything is sent.
 */
#include "one_shot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "channel.h"
#include "display.h"
#include "quenda.h"
#include "stop.h"
#include "values.h"

namespace {

// Modbus limits per request: registers and bits read, registers and coils written.
constexpr int MaxReadRegisters = 125;
constexpr int MaxReadBits = 2000;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxWriteCoils = 1968;
constexpr int MaxReadWriteRead = 125; // function 23
constexpr int MaxReadWriteWrite = 121;

// Takes both buffers and lets the area pick the one that is filled. A register needs two bytes and
// a bit one whole byte, so 125 registers are announced as 250 bytes and 2000 coils as 2000. The
// casts keep the low 16 bits: address 40000 goes out as -25536, the same bit pattern.
int32_t ReadChunk(const tagPollOptions& o, int address, int count, uint16_t* words, uint8_t* bits) {
    auto slave = static_cast<int16_t>(o.Slave);
    auto at = static_cast<int16_t>(address);
    auto n = static_cast<int16_t>(count);
    auto wordBytes = static_cast<uint16_t>(2 * count);
    auto bitBytes = static_cast<uint16_t>(count);
    switch (o.Area) {
    case AreaCoils:
        return QUENDA_ReadCoilStatus(PollChannel, slave, at, n, bits, bitBytes);
    case AreaDiscreteInputs:
        return QUENDA_ReadInputStatus(PollChannel, slave, at, n, bits, bitBytes);
    case AreaHoldingRegisters:
        return QUENDA_ReadHoldingRegisters(PollChannel, slave, at, n, words, wordBytes);
    default:
        return QUENDA_ReadInputRegisters(PollChannel, slave, at, n, words, wordBytes);
    }
}

} // namespace

int ReportFailure(const tagPollOptions& o, int32_t code) {
    // Ctrl-C closed the channel under the request: that, not the request's code, is news.
    if (StopRequested())
        std::fprintf(stderr, "quenda-poll: stopped before the answer came\n");
    else
        std::fprintf(stderr, "quenda-poll: %s\n", DescribeCode(code, CodeContext(o)).c_str());
    return 1;
}

namespace {

// The requests the values take: [first offset, registers or bits], each at most limit
// long and of whole values, so a float never straddles two answers.
std::vector<std::pair<int, int>> Requests(const tagPollOptions& o, int limit) {
    // 40 doubles with limit 125: the value at i = 31 would end at 128, so (0, 124) is closed
    // before it and the next request starts at 124.
    std::vector<std::pair<int, int>> requests;
    int start = 0;
    for (int i = 0; i < o.Count; ++i) {
        int begin = ValueOffset(o, i);
        if (ValueOffset(o, i + 1) - start > limit) {
            requests.emplace_back(start, begin - start);
            start = begin;
        }
    }
    // The loop closes a request only when the next value overflows it, so the last one is still
    // open here: (124, 36) in the example, or the whole span when everything fits.
    requests.emplace_back(start, ValueOffset(o, o.Count) - start);
    return requests;
}

// The offset counts registers or bits from the first address, so it indexes the buffer directly. A
// value of several registers is passed as a pointer to its first word, with the others following
// in the vector.
std::string ValueText(const tagPollOptions& o, int i, const std::vector<uint16_t>& words,
                      const std::vector<uint8_t>& bits) {
    auto offset = static_cast<size_t>(ValueOffset(o, i));
    return IsBitArea(o.Area) ? FormatBit(bits[offset])
                             : FormatWords(o, ValueType(o, i), &words[offset]);
}

// "[address]: value" lines, or with --csv one row as the live poll writes them.
void PrintValues(const tagPollOptions& o, const std::vector<uint16_t>& words,
                 const std::vector<uint8_t>& bits, double seconds) {
    // The snapshot's three lists grow together, one entry per value, so equal indexes belong to
    // the same value.
    tagSnapshot s;
    s.Seconds = seconds;
    s.OnLine = true;
    s.CycleMs = static_cast<int32_t>(seconds * 1000);
    for (int i = 0; i < o.Count; ++i) {
        int address = ShownAddress(o, o.Address + ValueOffset(o, i));
        if (!o.Csv) std::printf("[%d]: %s\n", address, ValueText(o, i, words, bits).c_str());
        s.Addresses.push_back(address);
        s.Values.push_back(ValueText(o, i, words, bits));
        s.States.push_back(TShown::Valid);
    }
    if (o.Csv) RenderSnapshot(o, s, TDisplayMode::Csv, true);
}

// One slave's values.
int ReadOneSlave(const tagPollOptions& o) {
    auto start = std::chrono::steady_clock::now();
    int total = ValueOffset(o, o.Count);
    // Both buffers get the full size although one stays unused, because ReadChunk is handed an
    // element address in each of them.
    std::vector<uint16_t> words(static_cast<size_t>(total));
    std::vector<uint8_t> bits(static_cast<size_t>(total));
    for (const auto& request : Requests(o, IsBitArea(o.Area) ? MaxReadBits : MaxReadRegisters)) {
        auto at = static_cast<size_t>(request.first);
        int32_t code =
            ReadChunk(o, o.Address + request.first, request.second, &words[at], &bits[at]);
        // One failed request gives up the whole slave: the pieces already read are not printed.
        if (code != 0) return ReportFailure(o, code);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    PrintValues(o, words, bits, took.count());
    return 0;
}

} // namespace

int RunOneShotRead(const tagPollOptions& o) {
    if (o.Slaves.size() == 1) return ReadOneSlave(o);
    int status = 0;
    // Each slave in turn, under a line naming it (as mbpoll does); one that fails is
    // reported and the others are still read.
    for (int slave : o.Slaves) {
        // The copy narrows the options to this one slave, since ReadChunk takes the slave from
        // o.Slave.
        tagPollOptions one = o;
        one.Slave = slave;
        one.Slaves = {slave};
        if (!o.Csv) std::printf("-- slave %d\n", slave);
        // Failures go to stderr; without the flush a buffered heading could appear after the
        // message that belongs under it.
        std::fflush(stdout);
        // One failed slave makes the whole run return 1, even when later ones answer.
        status = std::max(status, ReadOneSlave(one));
        // Ctrl-C has closed the channel, so the remaining slaves could not be read.
        if (StopRequested()) break;
    }
    return status;
}

int RunOneShotWrite(const tagPollOptions& o) {
    std::vector<uint16_t> words;
    std::vector<uint8_t> bits;
    // All values are encoded before the first request, so a bad one is refused with nothing
    // written.
    std::string complaint = EncodeValues(o, words, bits);
    if (!complaint.empty()) {
        std::fprintf(stderr, "quenda-poll: %s\n", complaint.c_str());
        return 2;
    }
    bool coils = o.Area == AreaCoils;
    int total = static_cast<int>(coils ? bits.size() : words.size());
    // 200 uint16 values go out as 123 and then 77 registers. The pieces are separate requests: if
    // the second fails, the first has already been written.
    for (const auto& request : Requests(o, coils ? MaxWriteCoils : MaxWriteRegisters)) {
        auto count = static_cast<int16_t>(request.second);
        auto at = static_cast<int16_t>(o.Address + request.first);
        auto slave = static_cast<int16_t>(o.Slave);
        auto from = static_cast<size_t>(request.first);
        int32_t code =
            coils ? QUENDA_WriteCoilStatus(PollChannel, slave, at, count, &bits[from],
                                           static_cast<uint16_t>(count))
                  : QUENDA_WriteHoldingRegisters(PollChannel, slave, at, count, &words[from],
                                                 static_cast<uint16_t>(2 * count));
        if (code != 0) return ReportFailure(o, code);
    }
    const char* what =
        coils ? (total == 1 ? "coil" : "coils") : (total == 1 ? "register" : "registers");
    // Slave 0 on a serial line is a broadcast: its success says only that it was sent.
    bool broadcast = o.Slave == 0 && o.Transport != TTransport::Tcp;
    // --quiet drops only the success line; failures have been reported above.
    if (o.Quiet) return 0;
    std::printf("wrote %d %s from address %d", total, what, ShownAddress(o, o.Address));
    if (broadcast)
        std::printf(", sent to all slaves (no answer expected)\n");
    else
        std::printf(" of slave %d\n", o.Slave);
    return 0;
}

int RunMaskWrite(const tagPollOptions& o) {
    // The slave combines the masks with its current value itself, so no separate read is needed.
    // AND 0xFF0F with OR 0x0030 sets the second-lowest hex digit to 3 and keeps the others.
    int32_t code = QUENDA_MaskWriteRegister(
        PollChannel, static_cast<int16_t>(o.Slave), static_cast<int16_t>(o.Address),
        static_cast<uint16_t>(o.AndMask), static_cast<uint16_t>(o.OrMask));
    if (code != 0) return ReportFailure(o, code);
    if (!o.Quiet)
        std::printf("masked register %d of slave %d: AND 0x%04X, OR 0x%04X\n",
                    ShownAddress(o, o.Address), o.Slave, static_cast<unsigned>(o.AndMask),
                    static_cast<unsigned>(o.OrMask));
    return 0;
}

int RunReadWrite(const tagPollOptions& o) {
    std::vector<uint16_t> written;
    std::vector<uint8_t> unused;
    std::string complaint = EncodeValues(o, written, unused);
    int total = ValueOffset(o, o.Count);
    // Everything must fit one request, so a longer list is refused rather than split: 60 floats
    // take 120 registers and pass, 61 take 122 and do not.
    if (complaint.empty() && static_cast<int>(written.size()) > MaxReadWriteWrite)
        complaint = "--read-write writes at most 121 registers in its one request";
    if (complaint.empty() && total > MaxReadWriteRead)
        complaint = "--read-write reads at most 125 registers in its one request";
    if (!complaint.empty()) {
        std::fprintf(stderr, "quenda-poll: %s\n", complaint.c_str());
        return 2;
    }
    std::vector<uint16_t> words(static_cast<size_t>(total));
    // PrintValues wants a bit buffer too; CheckRequest admits only holding registers here, so its
    // contents are not looked at.
    std::vector<uint8_t> bits(words.size());
    auto start = std::chrono::steady_clock::now();
    // The slave writes first, then reads: the answer may show what was just written.
    int32_t code = QUENDA_ReadWriteRegisters(
        PollChannel, static_cast<int16_t>(o.Slave), static_cast<int16_t>(o.Address),
        static_cast<int16_t>(total), words.data(), static_cast<uint16_t>(2 * total),
        static_cast<int16_t>(o.WriteAddress), static_cast<int16_t>(written.size()), written.data());
    if (code != 0) return ReportFailure(o, code);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // With --csv this line is left out so that it does not mix with the rows.
    if (!o.Quiet && !o.Csv)
        std::printf("wrote %d register%s from address %d of slave %d, read:\n",
                    static_cast<int>(written.size()), written.size() == 1 ? "" : "s",
                    ShownAddress(o, o.WriteAddress), o.Slave);
    PrintValues(o, words, bits, took.count());
    return 0;
}
