#pragma once
// Independent Modbus slaves for the direct requests, behind one small interface: the test
// fills and reads their memory, and the channel is configured to reach them.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "direct_ops.h"
#include "fixtures/libmodbus_slave.h"
#include "fixtures/null_modem.h"
#include "quenda.h"

using ByteString = std::string;

constexpr int PeerSlaveId = 17;
constexpr int32_t PeerTimeoutMs = 500; // only reached when something is wrong

class TPeer {
public:
    virtual ~TPeer() = default;
    virtual void Configure(int16_t channel) = 0;
    // area 1 coils, 2 discrete inputs, 3 holding registers, 4 input registers; address 1-based
    virtual void Store(int area, int address, const TElements& values) = 0;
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
    void Store(int area, int address, const TElements& values) override {
        FSlave->WithMapping([&](modbus_mapping_t* m) {
            for (size_t i = 0; i < values.size(); ++i)
                AtCell(m, area, address - 1 + static_cast<int>(i), [&](auto& cell) {
                    cell = static_cast<std::remove_reference_t<decltype(cell)>>(values[i]);
                });
        });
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

enum class TPeerKind { LibmodbusTcp, LibmodbusRtu };

inline std::vector<TPeerKind> AllPeerKinds() {
    return {TPeerKind::LibmodbusTcp, TPeerKind::LibmodbusRtu};
}

inline std::string PeerName(TPeerKind kind) {
    switch (kind) {
    case TPeerKind::LibmodbusTcp:
        return "LibmodbusTcp";
    default:
        return "LibmodbusRtu";
    }
}

inline void PrintTo(TPeerKind kind, std::ostream* os) {
    *os << PeerName(kind);
}

inline std::unique_ptr<TPeer> MakePeer(TPeerKind kind) {
    return std::make_unique<TLibmodbusPeer>(kind == TPeerKind::LibmodbusTcp);
}

// Opens the channel and waits (bounded) until a TCP connection is established.
inline bool OpenAndWait(int16_t channel) {
    if (!QUENDA_OpenComm(channel)) return false;
    for (int i = 0; i < 400 && !QUENDA_IsOpened(channel); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return QUENDA_IsOpened(channel) != 0;
}
