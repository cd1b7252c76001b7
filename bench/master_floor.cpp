#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "bench_master.h"
#include "protocol/codecs.h"
#include "sim_frames.h"

namespace {

// The floor: the same request bytes written with one call, the answer read with blocking
// reads until its known length is in, and nothing else.
class TFloorMaster : public TBenchMaster {
public:
    explicit TFloorMaster(const tagBenchLine& line) : FLine(line) {}
    ~TFloorMaster() override { Close(); }

    bool Open() override;
    bool Read(int address, int quantity, uint16_t* values) override;
    bool Write(int address, int quantity, const uint16_t* values) override;
    bool ReadRefused(int address, int quantity) override;
    void Close() override {
        for (int* fd : {&FFd, &FWakeFd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

private:
    bool OpenSocket();
    bool OpenPty();
    // With FloorWaits: until the line has input, false on the time-out or a close signalled.
    bool WaitForAnswer() const {
        pollfd fds[2] = {{FFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        return poll(fds, 2, FLine.TimeoutMs) == 1 && fds[1].revents == 0;
    }
    // Sends pdu framed for the line and reads an answer of answerPdu bytes of PDU.
    bool Exchange(const ByteString& pdu, size_t answerPdu);

    tagBenchLine FLine;
    int FFd = -1;
    int FWakeFd = -1; // what a close would signal, with FloorWaits
    uint16_t FTransactionId = 0;
    ByteString FAnswer;
};

bool TFloorMaster::Open() {
    if (!(FLine.Rtu ? OpenPty() : OpenSocket())) return false;
    if (FLine.FloorWaits) FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FLine.FloorWaits && FWakeFd < 0) Close();
    return FFd >= 0;
}

bool TFloorMaster::OpenSocket() {
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(FLine.Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    timeval timeout{FLine.TimeoutMs / 1000, FLine.TimeoutMs % 1000 * 1000};
    if (FFd < 0 || connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        Close();
        return false;
    }
    return true;
}

bool TFloorMaster::OpenPty() {
    FFd = open(FLine.Device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (FFd < 0 || tcgetattr(FFd, &tio) != 0) {
        Close();
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0; // a read returns what has come, or nothing after VTIME
    tio.c_cc[VTIME] = static_cast<cc_t>(FLine.TimeoutMs / 100);
    tcflush(FFd, TCIOFLUSH);
    return tcsetattr(FFd, TCSANOW, &tio) == 0 || (Close(), false);
}

bool TFloorMaster::Exchange(const ByteString& pdu, size_t answerPdu) {
    tagSimRequest request;
    request.Slave = FLine.Slave;
    request.TransactionId = ++FTransactionId;
    TSimFraming framing = FLine.Rtu ? TSimFraming::Rtu : TSimFraming::Tcp;
    ByteString frame = FrameAnswer(framing, request, pdu);
    if (FFd < 0 || write(FFd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return false;
    size_t expected = answerPdu + (FLine.Rtu ? 3 : 7);
    FAnswer.resize(expected);
    for (size_t got = 0; got < expected;) {
        if (FLine.FloorWaits && !WaitForAnswer()) return false;
        ssize_t n = read(FFd, &FAnswer[got], expected - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

ByteString ReadPdu(int address, int quantity) {
    return ByteString{3} + WordToBytes(address) + WordToBytes(quantity);
}

bool TFloorMaster::Read(int address, int quantity, uint16_t* values) {
    if (!Exchange(ReadPdu(address, quantity), 2 + 2 * static_cast<size_t>(quantity))) return false;
    size_t data = FLine.Rtu ? 3 : 9;
    for (int i = 0; i < quantity; ++i)
        values[i] = static_cast<uint16_t>(ByteAt(FAnswer, data + 2 * i) << 8 |
                                          ByteAt(FAnswer, data + 2 * i + 1));
    return true;
}

bool TFloorMaster::ReadRefused(int address, int quantity) {
    constexpr size_t ExceptionPdu = 2; // the function code with bit 7 set, the code
    return Exchange(ReadPdu(address, quantity), ExceptionPdu) &&
           ByteAt(FAnswer, FLine.Rtu ? 1 : 7) == 0x83 && ByteAt(FAnswer, FLine.Rtu ? 2 : 8) == 2;
}

bool TFloorMaster::Write(int address, int quantity, const uint16_t* values) {
    ByteString pdu{16};
    pdu += WordToBytes(address) + WordToBytes(quantity);
    pdu += static_cast<char>(2 * quantity);
    for (int i = 0; i < quantity; ++i)
        pdu += WordToBytes(values[i]);
    return Exchange(pdu, 5);
}

} // namespace

std::unique_ptr<TBenchMaster> MakeFloorMaster(const tagBenchLine& line) {
    return std::make_unique<TFloorMaster>(line);
}
