#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/elapsed.h"
#include "fixtures/links.h"
#include "fixtures/scripted_slave.h"
#include "fixtures/wait_until.h"

// A channel connected to a scripted slave over one link: a pty or loopback TCP.
struct TScriptedChannel {
    std::unique_ptr<TScriptedSlave> Slave;
    TModbusMaster Master;
    const TLink& Link;

    TScriptedChannel(const TLink& f, int timeout, int retryDelay, int retries) : Link(f) {
        Slave = f.Transport == 1 ? TScriptedSlave::Serial(f.Slave) : TScriptedSlave::Tcp(f.Slave);
        Master.SetOption(OptTcpFraming, f.TcpFraming);
        Master.SetParam(f.Transport, "127.0.0.1", Slave->Port(), timeout, retryDelay, retries);
        if (f.Transport == 1) {
            Master.SetComm(1, f.Mode, 115200, 0, 8, 0, 0);
            Master.SetCommDevice(Slave->DevicePath());
        }
        Master.OpenComm();
        WaitUntil([this] { return Master.IsOpened(); }, 2000);
    }
    ~TScriptedChannel() { Master.CloseComm(); }

    // The answer as this link's slave sends it, for the channel's next transaction id.
    std::string Answer(const std::string& adu, int idAhead = 1) const {
        return ScriptAnswer(Link.Slave, adu, Master.TransactionId() + idAhead);
    }
    int32_t Execute(int slave, int function, int address, int quantity, ByteString& data) {
        return Master.ExecuteRequest(Link.Mode, slave, function, address, quantity, data);
    }
};
