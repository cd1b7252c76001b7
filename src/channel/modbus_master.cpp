#include "channel/modbus_master.h"

#include "channel/direct_queue.h"
#include "platform/client_socket.h"
#include "platform/rw_lock.h"
#include "platform/tcp_line.h"
#include "platform/thread_manager.h"
#include "polling/items.h"
#include "polling/slave_states.h"
#include "serial/comm_port.h"
#include "serial/serial_line.h"

TModbusMaster::TModbusMaster() {
    FBlock.reset(new tagMBusValRW);
    FSlaves.reset(new tagSlaveStates);
    FHanded.reset(new TDirectQueue);
    FHost.clear();
    FLock.reset(new TRwLock);
    FThread.store(nullptr);
    // The port keeps its own defaults until SetComm and SetParam hand it the channel's.
    FCommPort.reset(new TCommPort);
    FSocket.reset(new TClientSocket);
    FSocket->SetOnError([this](int& errorCode) { SocketError(errorCode); });
    // A worker pausing on a closed line goes on at once when the line comes up.
    FSocket->SetOnConnect([this] { LineCameUp(); });
    FSerialLine.reset(new TSerialLine(*FCommPort));
    FTcpLine.reset(new TTcpLine(*FSocket));
    FItems.reset(new TItemList);
    FPageItemCount = 1;
    FPageItems.reset(new int32_t[1]);
    FHost = "127.0.0.1";
    ResetOptions();
}

TModbusMaster::~TModbusMaster() {
    if (FThread.load() != nullptr) StopComm();
    // The socket's own thread may be reporting a failed attempt into this channel: once
    // Close returns no report runs or follows, before any part of the channel goes.
    FSocket->Close();
    {
        TWriteGuard guard(*FLock);
        while (!FItems->empty())
            FItems->pop_back();
    }
    FItems.reset();
    FSerialLine.reset();
    FTcpLine.reset();
    FCommPort.reset(); // closes an open port
    FSocket.reset();   // ends a connection or an attempt still under way
    FLock.reset();
    FPageItems.reset();
    FHost.clear();
    FBlock.reset();
}

bool TModbusMaster::AnyLineUp() const {
    return FCommPort->IsOpen() || FSocket->Active();
}

tagMBusItem* TModbusMaster::ItemAt(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(FItems->size())) return nullptr;
    return (*FItems)[index].get();
}

const tagMBusItem* TModbusMaster::Item(int32_t index) const {
    return ItemAt(index);
}

const tagMBusValRW& TModbusMaster::Block() const {
    return *FBlock;
}
