#pragma once
// Requests in flight together: fuzzed read requests and a fuzzed byte stream as their
// answers, in chunks of a fuzzed size, over a line that never waits. Every request ends,
// sends only its own frame within its attempts, and succeeds only with data that came
// behind its own transaction id.
#include <utility>
#include <vector>

#include "base/line.h"
#include "fuzz_input.h"
#include "protocol/codecs.h"
#include "protocol/framing.h"
#include "protocol/pipelined_requests.h"
#include "protocol/request_errors.h"

// Hands out the stream chunk by chunk and keeps every frame sent; with a failing sender,
// every third send fails.
class TFuzzLine final : public TLine {
public:
    TFuzzLine(ByteString stream, size_t chunk, bool failingSends)
        : FStream(std::move(stream)), FChunk(chunk), FFailingSends(failingSends) {}
    bool Send(const ByteString& frame) override {
        Sent.push_back(frame);
        return !FFailingSends || Sent.size() % 3 != 0;
    }
    void Discard() override {}
    TTake TakeChunk(int64_t, size_t room, ByteString& chunk) override {
        if (FAt >= FStream.size()) return TTake::Nothing;
        chunk += FStream.substr(FAt, std::min(FChunk, room));
        FAt += std::min(FChunk, room);
        return TTake::Bytes;
    }
    bool Up() const override { return true; }
    int64_t ExtraWaitMs(size_t) const override { return 0; }
    const ByteString& Stream() const { return FStream; }

    std::vector<ByteString> Sent;

private:
    ByteString FStream;
    size_t FChunk;
    bool FFailingSends;
    size_t FAt = 0;
};

inline int FuzzPipeline(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    // Bits 0-3: requests - 1; bit 4: exceptions end a request; bit 5: failing sends. Then
    // the chunk size and the transaction id before the first request's.
    const uint8_t shape = in.Byte();
    const size_t chunk = in.Byte() % 32 + 1;
    uint16_t id = static_cast<uint16_t>(in.Word());
    std::vector<tagPipelinedRequest> requests(shape % 16 + 1);
    for (tagPipelinedRequest& r : requests) {
        r.Slave = in.Byte() % 248; // every request is built and sent
        r.Function = in.Byte() % 4 + 1;
        r.Address = in.Byte() + 1;
        r.Quantity = in.Byte() % 125 + 1;
        r.Attempts = in.Byte() % 3 + 1;
    }
    TFuzzLine line(in.Rest(), chunk, (shape & 0x20) != 0);
    const uint16_t first = id;
    const tagRequestLink link{line, &TcpFraming,         &TcpFraming, 0, 0,       1,    id,
                              {},   (shape & 0x10) != 0, false,       0, nullptr, false};
    ExecutePipelined(link, requests);
    Require(id == static_cast<uint16_t>(first + requests.size()));
    std::vector<int> sends(requests.size(), 0);
    for (const ByteString& frame : line.Sent) {
        const size_t n = static_cast<uint16_t>(BytesToWord(frame.substr(0, 2)) - first - 1);
        Require(n < requests.size() && frame.size() == 12 &&
                ByteAt(frame, 6) == requests[n].Slave && ByteAt(frame, 7) == requests[n].Function);
        ++sends[n];
    }
    for (size_t n = 0; n < requests.size(); ++n) {
        const tagPipelinedRequest& r = requests[n];
        Require(sends[n] >= 1 && sends[n] <= r.Attempts);
        Require(r.Result == 0 ||
                (r.Result > RequestErrorBase && r.Result <= RequestErrorBase + 48));
        if (r.Result != 0) continue;
        // The answer behind this request's id: header, slave, function, count, the data.
        const ByteString frame =
            WordToBytes(static_cast<uint16_t>(first + n + 1)) + WordToBytes(0) +
            WordToBytes(static_cast<int32_t>(r.Data.size() + 3)) + static_cast<char>(r.Slave) +
            static_cast<char>(r.Function) + static_cast<char>(r.Data.size()) + r.Data;
        Require(!r.Data.empty() && line.Stream().find(frame) != ByteString::npos);
    }
    return 0;
}
