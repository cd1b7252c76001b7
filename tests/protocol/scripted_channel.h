#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "channel/modbus_master.h"
#include "fixtures/scripted_slave.h"
#include "framing_cases.h"

// A channel connected to a scripted slave of one framing, over a pty or loopback TCP.
struct TScriptedChannel {
    std::unique_ptr<TScriptedSlave> Slave;
    TModbusMaster Master;
    const TFramingCase& Framing;

    TScriptedChannel(const TFramingCase& f, int timeout, int retryDelay, int retries) : Framing(f) {
        Slave = f.Transport == 1 ? TScriptedSlave::Serial(f.Slave) : TScriptedSlave::Tcp();
        Master.SetParam(f.Transport, "127.0.0.1", Slave->Port(), timeout, retryDelay, retries);
        if (f.Transport == 1) {
            Master.SetComm(1, f.Mode, 115200, 0, 8, 0, 0);
            Master.SetCommDevice(Slave->DevicePath());
        }
        Master.OpenComm();
        for (int i = 0; i < 400 && !Master.IsOpened(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TScriptedChannel() { Master.CloseComm(); }

    // The answer as this framing's slave sends it, for the channel's next transaction id.
    std::string Answer(const std::string& adu, int idAhead = 1) const {
        return ScriptAnswer(Framing.Slave, adu, Master.TransactionId() + idAhead);
    }
    int32_t Execute(int slave, int function, int address, int quantity, ByteString& data) {
        return Master.ExecuteRequest(Framing.Mode, slave, function, address, quantity, data);
    }
};

inline int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}
