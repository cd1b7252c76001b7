#include "one_shot.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "channel.h"
#include "quenda.h"
#include "values.h"

namespace {

// Modbus limits per request: registers and bits read, registers and coils written.
constexpr int MaxReadRegisters = 125;
constexpr int MaxReadBits = 2000;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxWriteCoils = 1968;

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

int Fail(const tagPollOptions& o, int32_t code) {
    std::fprintf(stderr, "quenda-poll: %s\n", DescribeCode(code, CodeContext(o)).c_str());
    return 1;
}

void PrintValues(const tagPollOptions& o, const std::vector<uint16_t>& words,
                 const std::vector<uint8_t>& bits) {
    int width = TypeWidth(o.Type);
    for (int i = 0; i < o.Count; ++i) {
        int address = o.Address + i * width;
        std::string text = IsBitArea(o.Area) ? FormatBit(bits[i])
                                             : FormatWords(o.Type, o.BigEndian,
                                                           &words[static_cast<size_t>(i * width)]);
        std::printf("[%d]: %s\n", ShownAddress(o, address), text.c_str());
    }
}

} // namespace

int RunOneShotRead(const tagPollOptions& o) {
    int total = o.Count * TypeWidth(o.Type);
    std::vector<uint16_t> words(static_cast<size_t>(total));
    std::vector<uint8_t> bits(static_cast<size_t>(total));
    // Whole values per request, so a float never straddles two answers.
    int step =
        IsBitArea(o.Area) ? MaxReadBits : MaxReadRegisters / TypeWidth(o.Type) * TypeWidth(o.Type);
    for (int done = 0; done < total; done += step) {
        int count = std::min(step, total - done);
        int32_t code = ReadChunk(o, o.Address + done, count, &words[static_cast<size_t>(done)],
                                 &bits[static_cast<size_t>(done)]);
        if (code != 0) return Fail(o, code);
    }
    PrintValues(o, words, bits);
    return 0;
}

int RunOneShotWrite(const tagPollOptions& o) {
    std::vector<uint16_t> words;
    std::vector<uint8_t> bits;
    std::string complaint = EncodeValues(o, words, bits);
    if (!complaint.empty()) {
        std::fprintf(stderr, "quenda-poll: %s\n", complaint.c_str());
        return 2;
    }
    bool coils = o.Area == AreaCoils;
    int total = static_cast<int>(coils ? bits.size() : words.size());
    int step = coils ? MaxWriteCoils : MaxWriteRegisters / TypeWidth(o.Type) * TypeWidth(o.Type);
    for (int done = 0; done < total; done += step) {
        auto count = static_cast<int16_t>(std::min(step, total - done));
        auto at = static_cast<int16_t>(o.Address + done);
        auto slave = static_cast<int16_t>(o.Slave);
        int32_t code = coils ? QUENDA_WriteCoilStatus(PollChannel, slave, at, count,
                                                      &bits[static_cast<size_t>(done)],
                                                      static_cast<uint16_t>(count))
                             : QUENDA_WriteHoldingRegisters(PollChannel, slave, at, count,
                                                            &words[static_cast<size_t>(done)],
                                                            static_cast<uint16_t>(2 * count));
        if (code != 0) return Fail(o, code);
    }
    const char* what =
        coils ? (total == 1 ? "coil" : "coils") : (total == 1 ? "register" : "registers");
    // Slave 0 on a serial line is a broadcast: its success says only that it was sent.
    bool broadcast = o.Slave == 0 && o.Transport != TTransport::Tcp;
    if (o.Quiet) return 0;
    std::printf("wrote %d %s from address %d", total, what, ShownAddress(o, o.Address));
    if (broadcast)
        std::printf(", sent to all slaves (no answer expected)\n");
    else
        std::printf(" of slave %d\n", o.Slave);
    return 0;
}
