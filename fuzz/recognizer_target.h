#pragma once
// Answer recognition: bytes from a slave, in chunks of fuzzed sizes, over a fuzzed framing,
// slave and transaction id.
#include "channel/framing_choice.h"
#include "fuzz_input.h"
#include "protocol/answer_shape.h"
#include "protocol/codecs.h"
#include "protocol/frame_recognizer.h"

// Below 0x80 the first byte picks a framing of the table; from 0x80 on, the framing a
// channel chooses: bits 0-1 its transport, bits 2-3 its mode, bits 4-5 its TCP framing
// option (3 counts as 0), so serial framing over TCP comes out as a channel picks it.
inline const TFraming* FuzzedFraming(uint8_t pick) {
    const TFraming* framings[] = {&RtuFraming, &AsciiFraming, &TcpFraming, &UnknownTcpFraming,
                                  nullptr};
    if (pick < 0x80) return framings[pick % 5];
    const int tcpFraming = (pick >> 4 & 3) % 3;
    const tagFramingChoice choice = ChooseFramings(pick & 3, pick >> 2 & 3, tcpFraming);
    // Serial framing over TCP: a serial recogniser, never a header.
    if ((pick & 3) != 1 && tcpFraming != 0)
        Require(choice.Serial && choice.Receive != nullptr && !choice.Receive->StripsHeader &&
                !choice.Send->SendsHeader);
    return choice.Receive;
}

// A device identification answer: MEI type 14, within the longest answer, and exactly as
// long as its head and the objects it counts.
inline void RequireDeviceIdLength(const ByteString& answer) {
    Require(answer.size() >= DeviceIdObjects && answer.size() <= MaxAnswerLength &&
            ByteAt(answer, DeviceIdMeiType) == 14);
    size_t end = DeviceIdObjects;
    int left = ByteAt(answer, DeviceIdObjectCount);
    Require(WalkDeviceIdObjects(answer, end, left) && left == 0 && end == answer.size());
}

inline int FuzzRecognizer(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const TFraming* framing = FuzzedFraming(in.Byte());
    const int slave = in.Byte();
    const int id = in.Word();
    // Low bits: the chunk size; bits 4-6: the request's code whose exception answer is
    // watched (0: none); bit 7: exceptions end the call.
    const uint8_t shape = in.Byte();
    const size_t chunk = shape % 16 + 1;
    const int functions[] = {0, 3, 5, 16, 17, 22, 23, 43};
    const int function = functions[(shape >> 4) & 7];
    const bool ends = (shape & 0x80) != 0;
    TFrameRecognizer recognizer(framing, slave, static_cast<uint16_t>(id), function, ends);
    bool complete = false;
    ByteString fed; // everything given until the answer was complete
    while (!in.Empty()) {
        ByteString piece = in.Take(chunk);
        if (!complete) fed += piece;
        complete = recognizer.Add(piece);
        Require(complete == recognizer.Complete());
    }
    const ByteString answer = recognizer.Answer();
    Require(complete || answer.empty());
    const bool exception = complete && answer.size() >= 2 && ByteAt(answer, 1) == (function | 0x80);
    // An exception answer completes only when asked to, and only as slave, code, exception.
    Require(!exception || (ends && function != 0 && answer.size() == 3));
    if (complete && framing != &AsciiFraming && !exception) {
        // Slave address + PDU of exactly the length its function code implies. A read answer
        // whose byte count is 0 is a whole frame of 3 bytes: the answer check refuses it.
        Require(answer.size() >= 3 && ByteAt(answer, 0) == slave);
        if (AnswerShape(ByteAt(answer, 1)) == TAnswerShape::DeviceId)
            RequireDeviceIdLength(answer);
        else
            Require(static_cast<int>(answer.size()) ==
                    AnswerLength(ByteAt(answer, 1), ByteAt(answer, 2)));
    }
    if (complete && framing == &TcpFraming) {
        // A TCP answer is the bytes after a header that carries our transaction id.
        Require(fed.size() == answer.size() + 6 && BytesToWord(fed.substr(0, 2)) == id &&
                fed.compare(6, ByteString::npos, answer) == 0);
    }
    if (complete && framing == &AsciiFraming)
        Require(answer.size() >= 2 && ByteAt(answer, 0) == slave);
    return 0;
}
