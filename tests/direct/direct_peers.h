#pragma once
// Independent Modbus slaves for the direct requests, behind one small interface: the test
// fills and reads their memory, and the channel is configured to reach them.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "direct_ops.h"
#include "fixtures/libmodbus_slave.h"
#include "fixtures/links.h"
#include "fixtures/null_modem.h"
#include "fixtures/pymodbus_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

using ByteString = std::string;

constexpr int PeerSlaveId = 17;
constexpr int32_t PeerTimeoutMs = 500; // only reached when something is wrong

class TPeer {
public:
    virtual ~TPeer() = default;
    virtual void Configure(int16_t channel) = 0;
    // area 1 coils, 2 discrete inputs, 3 holding registers, 4 input registers; address 1-based.
    // Puts pattern into the slave's memory where the slave lets the test do so; returns what
    // the memory holds there now.
    virtual TElements Fill(int area, int address, const TElements& pattern) = 0;
    virtual TElements Load(int area, int address, int count) = 0;
    // The last request received: unit id + PDU.
    virtual ByteString LastRequest() = 0;
};

class TLibmodbusPeer : public TPeer {
public:
    explicit TLibmodbusPeer(bool tcp) {
        if (tcp) {
            FSlave = TLibmodbusSlave::Tcp();
        } else {
            FNullModem = std::make_unique<TNullModem>();
            FSlave = TLibmodbusSlave::Rtu(FNullModem->PathB(), PeerSlaveId);
        }
    }
    ~TLibmodbusPeer() override {
        FSlave.reset(); // before the cable it listens on
    }
    void Configure(int16_t channel) override {
        if (FNullModem) {
            QUENDA_SetCommDevice(channel, FNullModem->PathA().c_str());
            QUENDA_SetComm(channel, 1, 2, 115200, 0, 8, 0, 0);
            QUENDA_SetParam(channel, 1, "", 502, PeerTimeoutMs, 10, 2);
        } else {
            QUENDA_SetParam(channel, 2, "127.0.0.1", FSlave->Port(), PeerTimeoutMs, 10, 2);
        }
    }
    TElements Fill(int area, int address, const TElements& pattern) override {
        FSlave->WithMapping([&](modbus_mapping_t* m) {
            for (size_t i = 0; i < pattern.size(); ++i)
                AtCell(m, area, address - 1 + static_cast<int>(i), [&](auto& cell) {
                    cell = static_cast<std::remove_reference_t<decltype(cell)>>(pattern[i]);
                });
        });
        return pattern;
    }
    TElements Load(int area, int address, int count) override {
        TElements out;
        FSlave->WithMapping([&](modbus_mapping_t* m) {
            for (int i = 0; i < count; ++i)
                AtCell(m, area, address - 1 + i, [&](auto& cell) { out.push_back(cell); });
        });
        return out;
    }
    TLibmodbusSlave& Slave() { return *FSlave; }
    ByteString LastRequest() override {
        auto requests = FSlave->Requests();
        return requests.empty() ? ByteString() : requests.back();
    }

private:
    template <typename Fn> static void AtCell(modbus_mapping_t* m, int area, int index, Fn fn) {
        switch (area) {
        case 1:
            return fn(m->tab_bits[index]);
        case 2:
            return fn(m->tab_input_bits[index]);
        case 3:
            return fn(m->tab_registers[index]);
        default:
            return fn(m->tab_input_registers[index]);
        }
    }
    std::unique_ptr<TNullModem> FNullModem;
    std::unique_ptr<TLibmodbusSlave> FSlave;
};

// A pymodbus slave over ASCII, or pymodbus's TCP server with the serial framer of a link's
// TCP framing option. Its memory comes preset (see TPymodbusSlave) and only its coils and
// holding registers can be read back; the requests are taken from the channel's frame trace.
class TPymodbusPeer : public TPeer {
public:
    explicit TPymodbusPeer(int tcpFraming)
        : FTcpFraming(tcpFraming), FSlave(Device(tcpFraming, FNullModem), PeerSlaveId) {}
    ~TPymodbusPeer() override {
        if (FChannel < 0) return;
        QUENDA_SetTrace(FChannel, nullptr, nullptr);
        QUENDA_SetOption(FChannel, QUENDA_OPTION_TCP_FRAMING, 0);
    }
    bool Ready() { return FSlave.WaitReady(15000); }
    void Configure(int16_t channel) override {
        FChannel = channel;
        QUENDA_SetOption(channel, QUENDA_OPTION_TCP_FRAMING, FTcpFraming);
        if (FTcpFraming != 0) {
            QUENDA_SetParam(channel, 2, "127.0.0.1", FSlave.Port(), PeerTimeoutMs, 10, 2);
        } else {
            QUENDA_SetCommDevice(channel, FNullModem.PathA().c_str());
            QUENDA_SetComm(channel, 1, 1, 115200, 0, 8, 0, 0);
            QUENDA_SetParam(channel, 1, "", 502, PeerTimeoutMs, 10, 2);
        }
        QUENDA_SetTrace(
            channel, FTcpFraming == 2 ? &TPymodbusPeer::OnRtuTrace : &TPymodbusPeer::OnTrace, this);
    }
    TElements Fill(int area, int address, const TElements& pattern) override {
        TElements held;
        for (int a = address; a < address + static_cast<int>(pattern.size()); ++a)
            held.push_back(Preset(area, a));
        return held;
    }
    TElements Load(int area, int address, int count) override {
        std::vector<int> all = area == 1 ? FSlave.Coils() : FSlave.Registers();
        if (area == 2 || area == 4 || address - 1 + count > static_cast<int>(all.size())) return {};
        return TElements(all.begin() + address - 1, all.begin() + address - 1 + count);
    }
    ByteString LastRequest() override { return FLastSent; }

private:
    static std::string Device(int tcpFraming, const TNullModem& modem) {
        if (tcpFraming == 0) return modem.PathB();
        return tcpFraming == 2 ? "tcp:rtu" : "tcp:ascii";
    }
    static uint16_t Preset(int area, int a) {
        switch (area) {
        case 1:
            return a % 3 == 0;
        case 2:
            return a % 2 == 0;
        case 3:
            return static_cast<uint16_t>(1000 + a);
        default:
            return static_cast<uint16_t>(2000 + a);
        }
    }
    // ":" + hexadecimal of address, PDU and LRC + CR LF: keeps address and PDU.
    static void OnTrace(void* context, int32_t direction, const uint8_t* bytes, int32_t length,
                        int64_t) {
        if (direction != QUENDA_TRACE_SENT || length < 5) return;
        ByteString decoded;
        for (int32_t i = 1; i + 1 < length - 2; i += 2)
            decoded.push_back(static_cast<char>(
                std::stoi(std::string(reinterpret_cast<const char*>(bytes) + i, 2), nullptr, 16)));
        decoded.pop_back();
        static_cast<TPymodbusPeer*>(context)->FLastSent = decoded;
    }
    // Address, PDU and CRC: keeps address and PDU.
    static void OnRtuTrace(void* context, int32_t direction, const uint8_t* bytes, int32_t length,
                           int64_t) {
        if (direction != QUENDA_TRACE_SENT || length < 4) return;
        static_cast<TPymodbusPeer*>(context)->FLastSent =
            ByteString(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length) - 2);
    }
    int FTcpFraming;
    TNullModem FNullModem;
    TPymodbusSlave FSlave;
    int16_t FChannel = -1;
    ByteString FLastSent;
};

// The link's independent slave; null when it could not be started.
inline std::unique_ptr<TPeer> MakePeer(const TLink& link) {
    if (LibmodbusLink(link)) return std::make_unique<TLibmodbusPeer>(TcpLink(link));
    auto peer = std::make_unique<TPymodbusPeer>(link.TcpFraming);
    if (!peer->Ready()) return nullptr;
    return peer;
}

// Opens the channel and waits (bounded) until a TCP connection is established.
inline bool OpenAndWait(int16_t channel) {
    if (!QUENDA_OpenComm(channel)) return false;
    return WaitUntil([channel] { return QUENDA_IsOpened(channel) != 0; }, 2000);
}
