// Exception answers in the recogniser: noticed for the request's own code, an answer only
// when exceptions end a request, in every framing.
#include <gtest/gtest.h>

#include "fixtures/bytes.h"
#include "fixtures/links.h"
#include "protocol/frame_recognizer.h"

namespace exception_recognizer_test {

namespace {
constexpr int Slave = 1;
constexpr int Id = 1;
const std::string Exception = Bytes({0x01, 0x83, 0x02});

class TExceptionAnswer : public testing::TestWithParam<TLink> {
protected:
    TFrameRecognizer Make(int function, bool ends) const {
        return TFrameRecognizer(ReceiveFraming(GetParam().Transport, GetParam().Mode), Slave, Id,
                                function, ends);
    }
    std::string Framed(const std::string& adu) const {
        return ScriptAnswer(GetParam().Slave, adu, Id);
    }
};

TEST_P(TExceptionAnswer, EndsTheCallOnlyWhenAskedTo) {
    struct TCase {
        int Function;
        bool Ends;
        bool Complete;
        int Code;
    } cases[] = {
        {3, true, true, 2},   // the request's own code: the answer
        {3, false, false, 2}, // noticed, but not an answer
        {4, true, false, -1}, // an exception to another code
        {0, true, false, -1}, // nothing watched: as without exceptions
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Function << " " << c.Ends);
        TFrameRecognizer r = Make(c.Function, c.Ends);
        const std::string bytes = Framed(Exception);
        // Byte by byte, as a slow line delivers it.
        bool complete = false;
        for (char b : bytes)
            complete = r.Add(std::string(1, b));
        EXPECT_EQ(complete, c.Complete);
        EXPECT_EQ(r.ExceptionCode(), c.Code);
        EXPECT_EQ(r.Answer(), c.Complete ? Exception : std::string());
    }
}

TEST_P(TExceptionAnswer, ABadChecksumOrAnotherSlaveIsNoException) {
    std::string corrupt = Framed(Exception);
    corrupt[corrupt.size() - 3] ^= 0x01; // the checksum (RTU, ASCII), the unit id (TCP)
    const std::string foreign = Framed(Bytes({0x02, 0x83, 0x02}));
    for (const std::string& bytes : {corrupt, foreign}) {
        TFrameRecognizer r = Make(3, true);
        EXPECT_FALSE(r.Add(bytes));
        EXPECT_EQ(r.ExceptionCode(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TExceptionAnswer, testing::ValuesIn(AllLinks()), LinkName);
} // namespace

} // namespace exception_recognizer_test
