// Differential run: the stage machine against the recogniser it replaces, on the same
// chunks over every framing. Any disagreement traps.
#include "fuzz_input.h"
#include "legacy_recognizer.h"
#include "protocol/frame_recognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const TFraming* framings[] = {&RtuFraming, &AsciiFraming, &TcpFraming, &UnknownTcpFraming,
                                  nullptr};
    const TFraming* framing = framings[in.Byte() % 5];
    const int slave = in.Byte();
    const uint16_t id = static_cast<uint16_t>(in.Word());
    TFrameRecognizer now(framing, slave, id);
    TLegacyFrameRecognizer before(framing, slave, id);
    while (!in.Empty()) {
        const ByteString piece = in.Take(in.Byte() % 24 + 1);
        Require(now.Add(piece) == before.Add(piece));
        Require(now.Complete() == before.Complete() && now.Collected() == before.Collected());
        Require(now.Answer() == before.Answer());
    }
    return 0;
}
