// The simulated slave's request handling and framing, without I/O: what the tools' other
// tests rely on when they compare a master's view with the slave's memory.
#include <gtest/gtest.h>

#include "process.h"
#include "protocol/codecs.h"
#include "sim_faults.h"
#include "sim_frames.h"
#include "sim_memory_file.h"
#include "sim_options.h"
#include "sim_pdu.h"

namespace sim_test {

namespace {

ByteString Hex(const char* text) {
    ByteString out;
    return HexToBytes(text, out);
}

std::string ToHex(const ByteString& bytes) {
    ByteString out;
    return BytesToHex(bytes, out);
}

struct tagPduCase {
    const char* Request;
    const char* Answer;
};

} // namespace

TEST(SimPdu, AnswersEachFunctionAndRefusesWhatADeviceWould) {
    const tagPduCase cases[] = {
        {"0300000002", "030400000000"}, // registers 1-2 are live: still 0
        {"0300630002", "030400640065"}, // 100, 101 (address = value)
        {"0400630001", "04022774"},     // 10000 + 100
        {"0100000008", "010124"},       // coils 3 and 6
        {"0200000008", "020155"},       // odd inputs
        {"0600630102", "0600630102"},
        {"050004FF00", "050004FF00"},
        {"0500040001", "8503"}, // neither on nor off
        {"0800001234", "0800001234"},
        {"0800020000", "0800020000"},
        {"0800010000", "8801"},                 // sub-function 1
        {"0F000000110400000100", "0F00000011"}, // 17 coils, padded to 4 bytes
        {"0F0000001102FFFF", "8F03"},           // too few data bytes
        {"1000000002040001FFFF", "1000000002"},
        {"160004FF000012", "160004FF000012"},
        {"11", "110C01FF7175656E64612D73696D"},
        {"07", "8701"},
        {"2B0D0100", "AB01"},   // MEI type 13; 14 is device identification
        {"03FFFF0002", "8302"}, // runs past wire address 65535
        {"0300000000", "8303"}, // quantity 0
        {"030000007E", "8303"}, // 126 registers
    };
    for (const auto& c : cases) {
        TSimMemory memory;
        EXPECT_EQ(ToHex(AnswerPdu(memory, 1, Hex(c.Request))), c.Answer) << c.Request;
    }
}

// Every wire address 0..65535 is served; a run past 65535 is refused, never wrapped.
TEST(SimPdu, ServesEveryWireAddress) {
    const tagPduCase cases[] = {
        {"03FFFF0001", "03020000"},         // register 65536 = 65536 wrapped to 0
        {"03FFFE0002", "0304FFFF0000"},     // 65535, 65536
        {"049C3F0001", "0402C350"},         // 40000: 10000 + 40000
        {"03FFFA000A", "8302"},             // 65530 + 10
        {"06FFFF1234", "06FFFF1234"},       // the last register written
        {"05FFFFFF00", "05FFFFFF00"},       // the last coil
        {"0FFFF7000901FF", "8F03"},         // 9 coils with 1 data byte: too few bytes
        {"0FFFF9000702FF7F", "0FFFF90007"}, // the last 7 coils
        {"0FFFFF000201FF", "8F02"},         // 2 coils from 65535
    };
    for (const auto& c : cases) {
        TSimMemory memory;
        EXPECT_EQ(ToHex(AnswerPdu(memory, 1, Hex(c.Request))), c.Answer) << c.Request;
    }
    TSimMemory memory;
    AnswerPdu(memory, 1, Hex("10FFFE0002040102A0B0"));
    EXPECT_EQ(memory.Holding[65534], 0x0102);
    EXPECT_EQ(memory.Holding[65535], 0xA0B0);
}

TEST(SimPdu, WritesLandInMemoryAndMaskWriteCombines) {
    TSimMemory memory;
    AnswerPdu(memory, 1, Hex("0F0009000A020102"));     // coils 10..19 from 01 02
    AnswerPdu(memory, 1, Hex("10000100020400070008")); // registers 2, 3
    memory.Holding[99] = 0x1234;
    AnswerPdu(memory, 1, Hex("160063F0F00F0F")); // (v & F0F0) | (0F0F & ~F0F0)
    EXPECT_EQ(memory.Coils[9], 1);
    EXPECT_EQ(memory.Coils[10], 0);
    EXPECT_EQ(memory.Coils[18], 1);
    EXPECT_EQ(memory.Holding[1], 7);
    EXPECT_EQ(memory.Holding[2], 8);
    EXPECT_EQ(memory.Holding[99], 0x1F3F);
}

TEST(SimPdu, LiveValuesMoveAndKeepTheLibrarysWordOrder) {
    TSimMemory memory;
    memory.Animate(2500); // a quarter of the sine's period: 100.0
    EXPECT_EQ(memory.Holding[0], 25);
    EXPECT_EQ(memory.Holding[1], 0x0000); // low word of 100.0f (0x42C80000) first
    EXPECT_EQ(memory.Holding[2], 0x42C8);
    EXPECT_EQ(memory.Coils[5], 1);         // the walking coil at step 5
    EXPECT_EQ(memory.Holding[10], 0x0FDB); // the fixed float 3.14159274 (0x40490FDB)
    EXPECT_EQ(memory.Holding[11], 0x4049);
}

TEST(SimFrames, TakesRequestsFromStreamsAndResynchronises) {
    // Two RTU requests back to back behind a stray byte, then half a third one.
    auto rtuFrame = [](const char* hex) { return Hex(hex) + WordToBytes(Crc16(Hex(hex))); };
    ByteString rtu = Hex("FF") + rtuFrame("010300000001") + rtuFrame("010600630005") + Hex("0103");
    tagSimRequest request;
    int taken = 0, dropped = 0;
    for (int i = 0; i < 20; ++i) {
        TTakeResult r = TakeRtuRequest(rtu, request);
        if (r == TTakeResult::NeedMore) break;
        (r == TTakeResult::Taken ? taken : dropped)++;
    }
    EXPECT_EQ(taken, 2);
    EXPECT_GE(dropped, 1);
    EXPECT_EQ(ToHex(rtu), "0103");

    ByteString ascii = ":010300000001FB\r\n:0103000000010\r\n";
    EXPECT_EQ(TakeAsciiRequest(ascii, request), TTakeResult::Taken);
    EXPECT_EQ(ToHex(request.Pdu), "0300000001");
    EXPECT_EQ(TakeAsciiRequest(ascii, request), TTakeResult::Dropped); // odd length, bad LRC

    ByteString tcp = Hex("0001000000060103000000010002");
    EXPECT_EQ(TakeTcpRequest(tcp, request), TTakeResult::Taken);
    EXPECT_EQ(request.TransactionId, 1);
    EXPECT_EQ(ToHex(FrameAnswer(TSimFraming::Tcp, request, Hex("03020007"))), "00010000000501"
                                                                              "03020007");
    EXPECT_EQ(TakeTcpRequest(tcp, request), TTakeResult::NeedMore);
    ByteString bad = Hex("00010001000601030000");
    EXPECT_EQ(TakeTcpRequest(bad, request), TTakeResult::Broken); // protocol id 1
}

TEST(SimFaults, AnExceptionRangeCatchesEveryRequestThatTouchesIt) {
    tagSimFaults faults;
    faults.Exception = 2;
    faults.ExceptionFirst = 100; // 1-based, as the command line gives them
    faults.ExceptionLast = 110;
    TSimFaultDice dice(faults);
    const std::pair<const char*, int> cases[] = {
        {"03005E0005", 0},                   // 95..99
        {"03005F0005", 2},                   // 96..100
        {"01006D0001", 2},                   // coil 110
        {"06006E0001", 0},                   // register 111
        {"10006C0004080000000000000000", 2}, // 109..112
        {"0800001234", 0},                   // diagnostics touch no address
        {"0400000000", 0},                   // quantity 0 counts as the first address alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(dice.Roll(Hex(c.first)).Exception, c.second) << c.first;
}

TEST(SimFaults, ACorruptFrameFailsItsCheckInEveryFraming) {
    tagSimRequest request;
    request.Slave = 1;
    request.TransactionId = 7;
    ByteString pdu = Hex("03020007");
    for (TSimFraming framing : {TSimFraming::Rtu, TSimFraming::Ascii, TSimFraming::Tcp}) {
        ByteString good = FrameAnswer(framing, request, pdu);
        ByteString bad = CorruptFrame(framing, good);
        EXPECT_EQ(bad.size(), good.size());
        EXPECT_NE(bad, good);
        if (framing == TSimFraming::Rtu) {
            EXPECT_NE(WordToBytes(Crc16(bad.substr(0, bad.size() - 2))),
                      bad.substr(bad.size() - 2));
        }
    }
}

TEST(SimOptions, SlaveListsAsMbpollWritesThem) {
    std::vector<int> slaves;
    std::string error;
    ASSERT_TRUE(ParseSlaveList("1,2,5:9,2", slaves, error)) << error;
    EXPECT_EQ(slaves, (std::vector<int>{1, 2, 5, 6, 7, 8, 9}));
    for (const char* bad : {"", "0", "248", "5:3", "1,,2", "a", "1:"})
        EXPECT_FALSE(ParseSlaveList(bad, slaves, error)) << bad;
}

// A memory file of these lines loaded into memory: "" or the reason it was refused.
std::string LoadLines(const std::string& lines, TSimMemory& memory) {
    TTempFile file(lines + "\n");
    return LoadMemoryFile(file.Path(), memory);
}

// Typed presets in each order, as device manuals name them for a float A B C D.
TEST(SimMemoryFile, TypedPresetsInEachOrder) {
    const struct {
        const char* Line;
        std::vector<uint16_t> Registers; // from holding register 100 on
    } cases[] = {
        {"holding 100 float 1.5", {0x0000, 0x3FC0}}, // CDAB, the library's default
        {"holding 100 float:CDAB 1.5", {0x0000, 0x3FC0}},
        {"holding 100 float:ABCD 1.5 -2", {0x3FC0, 0x0000, 0xC000, 0x0000}},
        {"holding 100 float:BADC 1.5", {0xC03F, 0x0000}},
        {"holding 100 float:DCBA 1.5", {0x0000, 0xC03F}},
        {"holding 100 double:ABCD 1", {0x3FF0, 0, 0, 0}},
        {"holding 100 double 1", {0, 0, 0, 0x3FF0}},
        {"holding 100 int32:ABCD -2", {0xFFFF, 0xFFFE}},
        {"holding 100 int32 -2147483648", {0x0000, 0x8000}},
        {"holding 100 uint32:DCBA 0x12345678", {0x7856, 0x3412}},
        {"holding 100 uint32:ABCD 4294967295", {0xFFFF, 0xFFFF}},
        {"holding 100 int64:ABCD 0x0102030405060708", {0x0102, 0x0304, 0x0506, 0x0708}},
        {"holding 100 int64 0x0102030405060708", {0x0708, 0x0506, 0x0304, 0x0102}},
        {"holding 100 int64:BADC -1", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"holding 100 uint64:ABCD 18446744073709551615", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"holding 100 string QUENDA-7", {0x5155, 0x454E, 0x4441, 0x2D37}},
        {"holding 100 string \"AB C\"", {0x4142, 0x2043}},
        {"holding 100 string ABC   # odd: padded", {0x4142, 0x4300}},
        {"holding 100 string:BADC ABC", {0x4241, 0x0043}},
        {"holding 100 string:ABCD ABC", {0x4142, 0x4300}},
    };
    for (const auto& c : cases) {
        TSimMemory memory;
        ASSERT_EQ(LoadLines(c.Line, memory), "") << c.Line;
        const std::vector<uint16_t> held(memory.Holding.begin() + 99,
                                         memory.Holding.begin() + 99 + c.Registers.size());
        EXPECT_EQ(held, c.Registers) << c.Line;
        EXPECT_EQ(memory.Holding[99 + c.Registers.size()], 100 + c.Registers.size()) << c.Line;
    }
    TSimMemory memory;
    ASSERT_EQ(LoadLines("input 65535 int32:ABCD 0x11112222", memory), "");
    EXPECT_EQ(memory.InputRegisters[65534], 0x1111);
    EXPECT_EQ(memory.InputRegisters[65535], 0x2222);
}

// The README's example file, plain and typed runs.
TEST(SimMemoryFile, TheExampleFileLoads) {
    TSimMemory memory;
    EXPECT_EQ(LoadMemoryFile(std::string(QUENDA_SOURCE_DIR) + "/examples/sim-memory.txt", memory),
              "");
    EXPECT_EQ(memory.InputRegisters[999], 0x4366); // 230.1f is 0x43661999
    EXPECT_EQ(memory.Holding[299], 0x4D65);        // "Me"
}

TEST(SimMemoryFile, TypedPresetsSayWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"holding 1 float:XYZW 1", "unknown order 'XYZW' (ABCD, CDAB, BADC or DCBA)"},
        {"holding 1 real 1", "unknown type 'real'"},
        {"coils 1 float 1", "typed values need a register area"},
        {"holding 65536 float 1", "values run past address 65536"},
        {"holding 65535 double:ABCD 1", "values run past address 65536"},
        {"holding 65536 string AB", ""},
        {"holding 65536 string ABC", "the text runs past address 65536"},
        {"holding 1 int32 2147483648", "'2147483648' is no int32"},
        {"holding 1 uint32 -1", "'-1' is no uint32"},
        {"holding 1 uint64 -1", "'-1' is no uint64"},
        {"holding 1 float 1.5x", "'1.5x' is no float"},
        {"holding 1 int64", "no values after int64"},
        {"holding 1 string", "no text after string"},
        {"holding 65537 1", "no address 1..65536 after holding"},
    };
    for (const auto& c : cases) {
        TSimMemory memory;
        const std::string error = LoadLines(c.first, memory);
        if (*c.second == '\0')
            EXPECT_EQ(error, "") << c.first;
        else
            EXPECT_NE(error.find(c.second), std::string::npos) << c.first << ": " << error;
    }
}

} // namespace sim_test
