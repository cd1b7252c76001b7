/*
 * Feeds framed answers to TFrameRecognizer, whole, split or spoilt, and checks when Add reports
 * completion and what Answer then returns: the slave address and PDU, stripped of checksum, colon
 * or TCP header. For builds a recogniser for a link and Framed wraps an answer the way that link's
 * slave would, so the same cases run over every link. A recogniser keeps its state between calls
 * to Add, so each case starts with a new one. Where a framing can complete on a malformed answer,
 * the test goes on to CheckAnswer, which must refuse it.
 */
#include <gtest/gtest.h>

#include "fixtures/bytes.h"
#include "fixtures/links.h"
#include "protocol/answer_check.h"
#include "protocol/frame_recognizer.h"

namespace recognizer_test {

namespace {
constexpr int Slave = 1;
constexpr int Id = 1;

// Leaves out the function and exception arguments, so an exception answer does not complete this
// recogniser.
TFrameRecognizer For(const TLink& f, int slave = Slave, int id = Id) {
    return TFrameRecognizer(ReceiveFraming(f.Transport, f.Mode), slave, static_cast<uint16_t>(id));
}

// The id matters to TCP framing, where it has to equal the one the recogniser was given.
std::string Framed(const TLink& f, const std::string& adu, int id = Id) {
    return ScriptAnswer(f.Slave, adu, id);
}

const std::string ReadAnswer = Bytes({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B});
// Device identification: a head that counts two objects (id, length, bytes), the second
// empty.
const std::string DeviceIdAnswer =
    Bytes({0x01, 0x2B, 0x0E, 0x01, 0x81, 0x00, 0x00, 0x02, 0x00, 0x03, 'Q', 'N', 'D', 0x01, 0x00});

class Recognizer : public testing::TestWithParam<TLink> {};
} // namespace

// The ASCII example appears with upper and lower case digits, both accepted. In the TCP example
// the header's length 7 is the size of ReadAnswer, unit id included.
TEST(Recognizer, TheExamplesOfEachFramingComplete) {
    struct {
        int Transport, Mode;
        std::string Bytes, Answer;
    } cases[] = {
        {1, 2, Bytes({0x01, 0x03, 0x02, 0x00, 0x0A, 0x38, 0x43}), Bytes({1, 3, 2, 0, 0x0A})},
        {1, 1, ":010302000AF0\r\n", Bytes({1, 3, 2, 0, 0x0A})},
        {1, 1, ":010302000af0\r\n", Bytes({1, 3, 2, 0, 0x0A})},
        {2, 2, Bytes({0, 1, 0, 0, 0, 7}) + ReadAnswer, ReadAnswer},
    };
    for (const auto& c : cases) {
        TFrameRecognizer r(ReceiveFraming(c.Transport, c.Mode), Slave, Id);
        EXPECT_TRUE(r.Add(c.Bytes)) << c.Bytes;
        EXPECT_EQ(r.Answer(), c.Answer);
    }
}

// Every split of a whole answer into two chunks completes with the second chunk and not
// before; the TCP transaction ids 0x0103 and 0x0110 read as slave 1 with code 3 or 16 in
// the header's first bytes (a lone 6-byte header must not pass for a code-16 echo).
TEST_P(Recognizer, AnAnswerInTwoChunksCompletesWithTheSecond) {
    const std::string writeEcho = Bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02});
    const TLink& f = GetParam();
    for (const std::string& adu : {ReadAnswer, writeEcho, DeviceIdAnswer}) {
        for (int id : {1, 0x0103, 0x0110}) {
            const std::string whole = Framed(f, adu, id);
            // split runs from 1 to size - 1, so neither chunk is empty.
            for (size_t split = 1; split < whole.size(); ++split) {
                // A new recogniser for each split, because a completed one stays complete and
                // would hide a chunk that finishes too early.
                TFrameRecognizer r = For(f, Slave, id);
                EXPECT_FALSE(r.Add(whole.substr(0, split)))
                    << f.Name << " id " << id << " split " << split;
                EXPECT_TRUE(r.Add(whole.substr(split))) << f.Name << " split " << split;
                EXPECT_EQ(r.Answer(), adu) << f.Name << " id " << id << " split " << split;
            }
        }
    }
}

TEST_P(Recognizer, SpoiltAnswersNeverComplete) {
    const std::string exception = Bytes({0x01, 0x83, 0x02});
    const std::string foreign = Bytes({0x02, 0x03, 0x02, 0x00, 0x0A});
    const TLink& f = GetParam();
    const std::string good = Framed(f, ReadAnswer);
    std::string badSum = good;
    // In ASCII the last two characters are CR and LF, so the third from the end is the low
    // checksum digit: E3 becomes E2, still valid hex but the wrong sum. In RTU the last byte
    // belongs to the CRC.
    badSum[good.size() - (f.Slave == TScriptFraming::Ascii ? 3 : 1)] ^= 0x01;
    // TCP has no checksum, so its last case adds a byte that the header's length does not cover.
    const std::vector<std::pair<const char*, std::string>> spoilt = {
        {"surplus byte", good + std::string(1, '\0')},
        {"noise byte first", std::string("\x00", 1) + good},
        {"foreign slave", Framed(f, foreign)},
        {"exception", Framed(f, exception)},
        {"wrong checksum or length", f.Slave == TScriptFraming::Tcp ? good + "\x01" : badSum},
    };
    for (const auto& [what, bytes] : spoilt) {
        TFrameRecognizer r = For(f);
        EXPECT_FALSE(r.Add(bytes)) << f.Name << ": " << what;
        // A further call without new bytes must not turn a refused frame into an answer.
        EXPECT_FALSE(r.Add("")) << f.Name << ": " << what;
        EXPECT_TRUE(r.Answer().empty());
    }
}

// Differs from the surplus byte above, which came in the same chunk and spoilt the frame: once Add
// has returned true, the answer is settled and later bytes are ignored.
TEST_P(Recognizer, ABytePastACompleteAnswerInALaterChunkChangesNothing) {
    const TLink& f = GetParam();
    TFrameRecognizer r = For(f);
    ASSERT_TRUE(r.Add(Framed(f, ReadAnswer))) << f.Name;
    EXPECT_TRUE(r.Add(std::string(1, '\x55')));
    EXPECT_EQ(r.Answer(), ReadAnswer) << f.Name;
}

// Both 248 and 200 are above 127, so they would turn negative if the byte count or slave address
// were read as signed char.
TEST_P(Recognizer, ByteCount248AndSlave200AreRecognised) {
    std::string big = Bytes({0x01, 0x03, 248}) + std::string(248, '\x5A');
    std::string high = Bytes({200, 0x03, 0x02, 0x12, 0x34});
    const TLink& f = GetParam();
    TFrameRecognizer r = For(f);
    EXPECT_TRUE(r.Add(Framed(f, big))) << f.Name;
    EXPECT_EQ(r.Answer(), big);
    TFrameRecognizer r200 = For(f, 200);
    EXPECT_TRUE(r200.Add(Framed(f, high))) << f.Name;
}

// The recogniser is not told the function code, so it must take the length from the answer itself:
// 6 bytes for the echoes of 5, 6, 8, 15 and 16, 8 bytes for 22, a byte count for 17 and 23, and a
// walk over the objects for 43.
TEST_P(Recognizer, EachFixedAnswerLengthIsKnown) {
    const std::vector<std::string> answers = {
        Bytes({1, 5, 0, 4, 0xFF, 0}),
        Bytes({1, 6, 0, 4, 0x12, 0x34}),
        Bytes({1, 8, 0, 0, 0xA5, 0x37}),
        Bytes({1, 15, 0, 0, 0, 17}),
        Bytes({1, 16, 0, 9, 0, 2}),
        Bytes({1, 22, 0, 3, 0xF2, 0xF2, 0x00, 0x25}),
        Bytes({1, 17, 2, 0x42, 0xFF}),
        Bytes({1, 23, 2, 0x12, 0x34}),
        Bytes({1, 43, 14, 4, 0x83, 0, 0, 0}),
        // The longest: 254 bytes of slave address and PDU, objects of 0 and 242 bytes.
        Bytes({1, 43, 14, 3, 0x83, 0xFF, 0x82, 2, 0x80, 0, 0x81, 242}) + std::string(242, 'x'),
    };
    const TLink& f = GetParam();
    for (const std::string& adu : answers) {
        TFrameRecognizer r = For(f);
        EXPECT_TRUE(r.Add(Framed(f, adu))) << f.Name << " code " << int(adu[1]);
        EXPECT_EQ(r.Answer(), adu);
    }
}

// An object count or length that lies: the binary framings wait for bytes that never come
// (or rule the frame out once an object would end past 254 bytes); ASCII's suffix ends the
// text, and the answer check refuses it.
TEST_P(Recognizer, DeviceIdAnswersThatLieAreNeverTakenAsGood) {
    const std::string head = Bytes({0x01, 0x2B, 0x0E, 0x01, 0x81, 0x00, 0x00});
    // The oversized object would end at 7 + 1 + 2 + 250 = 260 bytes, beyond the limit of 254.
    const std::vector<std::pair<const char*, std::string>> lying = {
        {"count past the objects", head + Bytes({3, 0, 1, 'A', 1, 1, 'B'})},
        {"length past the frame", head + Bytes({1, 0, 9, 'A', 'B'})},
        {"object past 254 bytes", head + Bytes({1, 0, 250}) + std::string(250, 'A')},
        {"MEI type 13", Bytes({0x01, 0x2B, 0x0D, 0x01, 0x81, 0x00, 0x00, 0x00})},
    };
    const TLink& f = GetParam();
    for (const auto& [what, adu] : lying) {
        TFrameRecognizer r = For(f);
        r.Add(Framed(f, adu));
        // Supplies more bytes than the false counts and lengths ask for, so a frame cannot stay
        // incomplete merely for lack of input.
        r.Add(std::string(300, '\0'));
        // Not completing is already the wanted result; just the frames that do complete need the
        // second check.
        if (!r.Complete()) continue;
        ByteString data;
        // The read code 1 passed as address matches the answer's, so the refusal must come from
        // the MEI type or the objects.
        EXPECT_NE(CheckAnswer(Slave, 43, 1, 0, r.Answer(), data), 0) << f.Name << ": " << what;
        EXPECT_EQ(f.Slave, TScriptFraming::Ascii) << f.Name << ": " << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Recognizer, testing::ValuesIn(AllLinks()), LinkName);

TEST(Recognizer, TcpHeaderRules) {
    // Length 7 and the matching answer are correct here, leaving the id or the protocol field as
    // the sole reason for refusal.
    const std::string tail = Bytes({0, 7}) + ReadAnswer;
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"transaction id 2", Bytes({0, 2, 0, 0}) + tail},
        {"protocol id 1", Bytes({0, 1, 0, 1}) + tail},
        {"length 8", Bytes({0, 1, 0, 0, 0, 8}) + ReadAnswer},
    };
    for (const auto& [what, bytes] : refused) {
        TFrameRecognizer r(&TcpFraming, Slave, Id);
        EXPECT_FALSE(r.Add(bytes)) << what;
    }
    // Transport 3 sends TCP frames but never drops the header of an answer.
    TFrameRecognizer other(ReceiveFraming(3, 2), Slave, Id);
    // The same bytes complete over transport 2, so only the transport makes the difference.
    EXPECT_FALSE(other.Add(Bytes({0, 1, 0, 0}) + tail));
}

TEST(Recognizer, AsciiTextMustStartWithTheColon) {
    TFrameRecognizer r(&AsciiFraming, Slave, Id);
    EXPECT_FALSE(r.Add("x"));
    // The earlier "x" still counts: the recogniser does not search for a colon further on.
    EXPECT_FALSE(r.Add(":010302000AF0\r\n"));
    TFrameRecognizer odd(&AsciiFraming, Slave, Id);
    // Thirteen hex digits cannot form whole bytes.
    EXPECT_FALSE(odd.Add(":010302000AF00\r\n"));
}

TEST(Recognizer, AModeOtherThanAsciiAndRtuRecognisesNothing) {
    EXPECT_EQ(ReceiveFraming(1, 3), nullptr);
    TFrameRecognizer r(nullptr, Slave, Id);
    // A valid RTU frame, which shows that a null framing is accepted by the constructor and by Add
    // but never completes.
    EXPECT_FALSE(r.Add(Bytes({0x01, 0x03, 0x02, 0x00, 0x0A, 0x38, 0x43})));
}

} // namespace recognizer_test
