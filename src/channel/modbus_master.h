#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/byte_string.h"
#include "quenda.h"

class TCommPort;
class TClientSocket;
class TLine;
class TSerialLine;
class TRwLock;
class TThreadManager;
class TItemList;
struct tagMBusItem;
struct tagMBusValRW;
struct tagSlaveStates;
struct tagPipelinedRequest;
struct tagRequestLink;
struct tagFramingChoice;
struct tagReadWindow;
class TDirectQueue;
struct TFrameTrace;
enum class TTraceDirection : int32_t;

// Channel options, an extension (the header's QUENDA_OPTION_* numbers). Every default
// is the written behaviour.
enum TChannelOption : int32_t {
    OptExceptions = 1,           // an exception answer ends a request with code 140
    OptBroadcast = 2,            // serial direct writes to slave 0 are sent once, not awaited
    OptBroadcastDelay = 3,       // ms after a broadcast
    OptReconnect = 4,            // ms between attempts to reopen a lost line; 0 off
    OptReconnectAfter = 5,       // TCP: read blocks without an answer that count as a loss; 0 off
    OptBusyPause = 6,            // ms after a cycle that sent a request
    OptIdlePause = 7,            // ms after a cycle that sent nothing; 0: until woken
    OptCloseAbandons = 8,        // CloseComm closes the line under the worker's block in progress
    OptWideAddresses = 9,        // addresses 1..65535 (and Modbus TCP unit ids up to 255)
    OptWordOrder = 10,           // 1: a value's most significant word at its lowest address
    OptByteSwap = 11,            // 1: the two bytes of each register of a value swapped
    OptInputRegisterValues = 12, // the getters of values of several registers join input registers
    OptTcpFraming = 13, // a TCP channel's frames: 0 Modbus TCP, 1 ASCII, 2 RTU (serial rules)
    OptDirectWhileStarted = 14, // a started channel's worker carries out direct requests
    OptSilentSkip = 15,         // cycles a slave without an answer is left out; 0 never
    OptRs485 = 16,              // the serial driver's RS-485 mode (Windows: the RTS toggle)
    OptInFlight = 17,           // Modbus TCP: read blocks sent before the first answer is awaited
};
constexpr int32_t OptionCount = 17;

// Called for every frame sent and every chunk received (TTraceDirection's values, which
// are the header's QUENDA_TRACE_SENT and QUENDA_TRACE_RECEIVED), with the host's calling
// convention for callbacks.
using TTraceCallback = QUENDA_TraceCallback;

// One channel: its serial port and TCP socket, settings, status, item table and worker.
// Operations are defined in the subsystem that owns them (see the file named beside each
// group). Fields that threads share without a lock are relaxed atomics: single words,
// read as the value from before or after a concurrent store.
class TModbusMaster {
public:
    TModbusMaster();
    ~TModbusMaster();
    TModbusMaster(const TModbusMaster&) = delete;
    TModbusMaster& operator=(const TModbusMaster&) = delete;

    // Settings and status (channel/configuration.cpp).
    bool SetParam(int32_t transport, const ByteString& host, int32_t port, int32_t timeout,
                  int32_t retryDelay, int32_t retries);
    bool SetComm(int32_t comNumber, int32_t serialMode, int32_t baudRate, uint8_t parity,
                 uint8_t dataBits, uint8_t stopBits, int32_t flowControl);
    bool SetCommDevice(const std::string& path);
    bool SetTrace(TTraceCallback callback, void* context);
    bool IsOnLine() const { return FOnLine.load(std::memory_order_relaxed); }
    int32_t ElapsedTime() const { return FElapsed.load(std::memory_order_relaxed); }
    int32_t ErrorCode() const { return FErrorCode.load(std::memory_order_relaxed); }
    void ClearError() {
        FErrorCode.store(0, std::memory_order_relaxed);
        FLastException.store(0, std::memory_order_relaxed);
    }
    int32_t ErrorCount() const { return FErrorCount.load(std::memory_order_relaxed); }
    // Serial port open or socket active, whatever the transport setting.
    bool AnyLineUp() const;

    // Options (channel/options.cpp): stored only while the channel is not started.
    bool SetOption(int32_t option, int32_t value);
    int32_t GetOption(int32_t option) const; // -1 for an unknown option
    void ResetOptions();
    // An address argument as the channel reads it: with OptWideAddresses a negative one is
    // the unsigned 16-bit number the host passed (40001 arrives as -25535).
    int32_t AddressArgument(int32_t address) const;
    int32_t Option(TChannelOption option) const {
        return FOptions[option - 1].load(std::memory_order_relaxed);
    }
    // Function code * 256 + exception code of the last exception answer noticed, 0 none.
    int32_t GetLastException() const { return FLastException.load(std::memory_order_relaxed); }

    // Connection (channel/connection.cpp).
    bool OpenComm();
    bool CloseComm();
    bool IsOpened() const;
    void SocketError(int& errorCode);
    // A direct request's line: true when open. With reconnection on, a line the host
    // opened and that was lost since is opened again first, one attempt within the
    // time-out (channel/reconnect.cpp).
    bool LineForRequest();

    // Worker (channel/worker.cpp).
    bool StartComm();
    bool StopComm();
    // False once the worker has ended, also when it ended by itself after a socket error
    // (its thread is then released by the next StartComm, StopComm, OpenComm or CloseComm).
    bool IsStarted() const;
    void PollCycle();
    // True once the worker has been asked to stop (queried by the worker itself).
    bool StopRequested() const;
    // Asks a running worker to stop without waiting for it (StopComm then waits).
    void RequestStop();
    // From the host before a stop it waits for (CloseComm): the worker, whatever ends it
    // now, leaves its hold on the module to that wait (platform/thread_manager.h).
    void ClaimWorker();
    // Ends the worker's pause after a cycle early (channel/cycle_pause.cpp): a stop
    // request, a page switch or a line that came up.
    void Wake();
    // A direct request carried out by the worker between two blocks (OptDirectWhileStarted)
    // while this thread waits: its code, or stopped when the worker stopped before it began.
    int32_t HandToWorker(const std::function<int32_t()>& request, int32_t stopped);

    // Frame transfer and requests: thin wrappers (channel/exchange.cpp) over protocol/,
    // on the line and framings the transport selects at each exchange.
    bool SendFrame(const ByteString& frame);
    bool ReceiveFrame(int mode, int slave, int timeout, ByteString& answer);
    // Throws away input left over from an earlier exchange, without blocking.
    void DiscardInput();

    // A direct request may broadcast (OptBroadcast); a poll block never does. attempts 0:
    // the channel's.
    int32_t ExecuteRequest(int mode, int slave, int function, int address, int quantity,
                           ByteString& data, bool direct = false, int32_t attempts = 0);
    // Poll read requests all in flight at once (channel/pipelined_exchange.cpp); on a
    // framing without transaction ids they run one after another. ReadsInFlight: how many
    // read blocks a poll pass may send before it awaits their answers (OptInFlight on
    // Modbus TCP framing, else 1).
    void ExecutePipelined(int mode, std::vector<tagPipelinedRequest>& requests);
    int32_t ReadsInFlight() const;

    // Item table and pages (polling/item_table.cpp, polling/page_index.cpp).
    int32_t ClearItems();
    int32_t AddItem(int32_t page, int32_t slave, int32_t area, int32_t address, int32_t access);
    int32_t InsertItem(int32_t index, int32_t page, int32_t slave, int32_t area, int32_t address,
                       int32_t access);
    int32_t DeleteItem(int32_t index);
    int32_t ItemsCount() const;
    bool GetItem(int32_t index, int32_t* def) const; // page, slave, area, address, access
    bool SetItem(int32_t index, int32_t page, int32_t slave, int32_t area, int32_t address,
                 int32_t access);
    bool SetActivePage(int32_t page);
    int32_t GetActivePage() const { return FActivePage.load(std::memory_order_relaxed); }
    int32_t GetItemState(int32_t index) const;
    void BuildPageIndex();

    // Block planning and poll passes (polling/planning.cpp, polling/poll_passes.cpp).
    int32_t PlanReadBlock(int32_t position, int32_t last, bool usePageIndex);
    int32_t PlanWriteBlock(int32_t position, int32_t last, bool usePageIndex);
    bool PollReads(int32_t first, int32_t last, bool usePageIndex);
    bool PollWrites(int32_t first, int32_t last, bool usePageIndex);
    // A slave's state as the poll passes left it (polling/slave_skip.cpp); -1 out of range.
    int32_t GetSlaveState(int32_t slave) const;

    // Typed values (polling/typed_values.cpp).
    bool GetBooleanValue(int32_t index, uint8_t* value) const;
    bool SetBooleanValue(int32_t index, uint8_t value);
    bool GetDecimalValue(int32_t index, uint16_t* value) const;
    bool SetDecimalValue(int32_t index, uint16_t value);
    bool GetIntegerValue(int32_t index, int16_t* value) const;
    bool SetIntegerValue(int32_t index, int16_t value);
    bool GetFloatValue(int32_t index, float* value) const;
    bool SetFloatValue(int32_t index, float value);
    bool GetDoubleValue(int32_t index, double* value) const;
    bool SetDoubleValue(int32_t index, double value);
    bool GetInt32Value(int32_t index, int32_t* value) const;
    bool SetInt32Value(int32_t index, int32_t value);
    bool GetUInt32Value(int32_t index, uint32_t* value) const;
    bool SetUInt32Value(int32_t index, uint32_t value);
    bool GetInt64Value(int32_t index, int64_t* value) const;
    bool SetInt64Value(int32_t index, int64_t value);
    bool GetUInt64Value(int32_t index, uint64_t* value) const;
    bool SetUInt64Value(int32_t index, uint64_t value);
    // Text of count registers (polling/string_values.cpp).
    bool GetStringValue(int32_t index, int32_t count, char* text, int32_t size) const;
    bool SetStringValue(int32_t index, int32_t count, const char* text);

    // Direct requests (direct/register_requests.cpp, direct/bit_requests.cpp).
    int32_t ReadHoldingRegisters(int32_t slave, int32_t address, int32_t quantity, uint16_t* values,
                                 uint16_t valuesSize);
    int32_t WriteHoldingRegisters(int32_t slave, int32_t address, int32_t quantity,
                                  const uint16_t* values, uint16_t valuesSize);
    int32_t ReadInputRegisters(int32_t slave, int32_t address, int32_t quantity, uint16_t* values,
                               uint16_t valuesSize);
    int32_t ReadInputStatus(int32_t slave, int32_t address, int32_t quantity, uint8_t* values,
                            uint16_t valuesSize);
    int32_t ReadCoilStatus(int32_t slave, int32_t address, int32_t quantity, uint8_t* values,
                           uint16_t valuesSize);
    int32_t WriteCoilStatus(int32_t slave, int32_t address, int32_t quantity, const uint8_t* values,
                            uint16_t valuesSize);
    // Direct requests of the extensions (direct/register_requests.cpp: 23 and 22,
    // direct/device_requests.cpp: 17, 43/14 and 8).
    int32_t ReadWriteRegisters(int32_t slave, int32_t readAddress, int32_t readQuantity,
                               uint16_t* readValues, uint16_t readSize, int32_t writeAddress,
                               int32_t writeQuantity, const uint16_t* writeValues);
    int32_t MaskWriteRegister(int32_t slave, int32_t address, uint16_t andMask, uint16_t orMask);
    int32_t ReportSlaveId(int32_t slave, uint8_t* data, int32_t size, int32_t* length);
    int32_t ReadDeviceIdentification(int32_t slave, int32_t readCode, int32_t objectId,
                                     uint8_t* data, int32_t size, int32_t* length);
    int32_t Diagnostics(int32_t slave, int32_t subFunction, uint16_t data, uint16_t* answer);

    // Read access for the library's own tests.
    int32_t Transport() const { return FTransport.load(std::memory_order_relaxed); }
    const ByteString& Host() const { return FHost; }
    int32_t Port() const { return FPort; }
    int32_t SerialMode() const { return FSerialMode.load(std::memory_order_relaxed); }
    int32_t Timeout() const { return FTimeout.load(std::memory_order_relaxed); }
    int32_t RetryDelay() const { return FRetryDelay.load(std::memory_order_relaxed); }
    int32_t Retries() const { return FRetries.load(std::memory_order_relaxed); }
    uint16_t TransactionId() const { return FTransactionId; }
    void SetTransactionId(uint16_t id) { FTransactionId = id; }
    int32_t PreparedPage() const { return FPreparedPage.load(std::memory_order_relaxed); }
    TCommPort& CommPort() { return *FCommPort; }
    TClientSocket& Socket() { return *FSocket; }
    const tagMBusValRW& Block() const;
    int32_t PageItemCount() const { return FPageItemCount; }
    const int32_t* PageItems() const { return FPageItems.get(); }
    const tagMBusItem* Item(int32_t index) const;

private:
    // Shared helpers of the operations above.
    tagMBusItem* ItemAt(int32_t index) const; // null when out of range
    void Trace(TTraceDirection direction, const ByteString& bytes) const;
    TFrameTrace FrameTrace() const;
    TLine& LineOf(int32_t transport);
    // What a request needs of the channel, on the line and framings of one exchange
    // (channel/exchange.cpp); attempts 0: the channel's.
    tagRequestLink RequestLink(int32_t transport, const tagFramingChoice& framings,
                               int32_t attempts, bool broadcast, int32_t* exception);
    bool OpenPort();        // the serial port with the channel's options
    void CloseLine();       // closes the line the transport selects
    void CloseAfterError(); // SocketError's close, never waiting for the worker
    int32_t MapPosition(int32_t position, bool usePageIndex) const;
    bool SetAddressRule(int32_t value); // OptWideAddresses (channel/options.cpp)
    // Steps shared by the two planners and the two passes (polling/planning.cpp,
    // polling/poll_passes.cpp, a block's request polling/block_exchange.cpp); a block's
    // error is 0 when it had none.
    int32_t PlanBlock(bool write, int32_t position, int32_t last, bool usePageIndex);
    bool PollPass(bool write, int32_t first, int32_t last, bool usePageIndex);
    tagMBusItem* PlannedHead() const;
    int32_t ExchangeBlock(bool write, ByteString& data, int32_t attempts);
    int32_t BlockFunction(bool write, const tagMBusValRW& block);
    int32_t BlockAnswered(bool write, const tagMBusValRW& block, int32_t result,
                          const ByteString& data);
    void RecordBlock(bool write, const tagMBusValRW& block, int32_t slave, int32_t error,
                     const ByteString& data);
    void PauseAfterBlock() const;
    // Read passes with several blocks in flight (polling/read_windows.cpp).
    bool PollReadWindows(int32_t first, int32_t last, bool usePageIndex, int32_t window);
    int32_t PlanWindow(int32_t position, int32_t last, bool usePageIndex, tagReadWindow& window);
    void ExchangeWindow(tagReadWindow& window);
    // Silent slaves on a shared bus (polling/slave_skip.cpp): a block's attempts, 0 to
    // leave it out; whether its slave is being asked again after its skipped cycles; what
    // its exchange tells of its slave.
    int32_t BlockAttempts(int32_t slave);
    bool OnProbation(int32_t slave) const;
    void NoteSlaveAnswer(bool write, int32_t slave, int32_t error);
    // Direct requests handed to a started channel's worker (channel/worker.cpp).
    void RunHandedRequests();
    void DeliverRead(const tagMBusValRW& block, const ByteString& data);
    void PauseAfterCycle(bool busy, uint64_t wakes);
    void SignalWorker();
    // Reconnection (channel/reconnect.cpp).
    bool Reconnecting() const;
    bool LineLostNow();
    void MarkLost();
    void ReopenWhenDue();
    bool KeepLineUp();
    void LineCameUp();

    std::atomic<TThreadManager*> FThread{nullptr};
    // Held while FThread is set or cleared and while another thread than the worker uses
    // the object it points to, so a socket error's stop request never meets a freed one.
    mutable std::mutex FThreadLock;
    std::unique_ptr<TCommPort> FCommPort;
    std::unique_ptr<TRwLock> FLock;
    std::unique_ptr<TClientSocket> FSocket;
    std::unique_ptr<TSerialLine> FSerialLine; // over FCommPort
    std::unique_ptr<TLine> FTcpLine;          // over FSocket
    uint16_t FTransactionId = 0;
    std::unique_ptr<TItemList> FItems;
    std::unique_ptr<tagMBusValRW> FBlock;
    std::unique_ptr<int32_t[]> FPageItems;
    int32_t FPageItemCount = 1;
    std::atomic<int32_t> FTransport{1};
    ByteString FHost;
    int32_t FPort = 502;
    int32_t FComNumber = 1;
    std::atomic<int32_t> FSerialMode{2};
    int32_t FBaudRate = 9600;
    uint8_t FParity = 0;
    uint8_t FDataBits = 8;
    uint8_t FStopBits = 0;
    int32_t FFlowControl = 0;
    std::atomic<int32_t> FTimeout{1000};
    std::atomic<int32_t> FRetryDelay{50};
    std::atomic<int32_t> FRetries{3};
    std::atomic<bool> FOnLine{false};
    std::atomic<int32_t> FElapsed{0};
    std::atomic<int32_t> FActivePage{0};
    std::atomic<int32_t> FPreparedPage{-1};
    std::atomic<int32_t> FErrorCode{0};
    std::atomic<int32_t> FErrorCount{0};
    std::atomic<int32_t> FOptions[OptionCount];
    std::atomic<int32_t> FLastException{0};
    // The worker's pause: Wake counts up and signals; requests sent in the cycle so far.
    std::mutex FWakeMutex;
    std::condition_variable FWakeSignal;
    uint64_t FWakes = 0;
    int32_t FCycleRequests = 0;
    // Reconnection: the worker's own state, but for the two flags other threads raise.
    bool FLineLost = false;    // closed by the worker, to be opened again
    bool FLineWasUp = false;   // up at some time since the start or the last loss
    int32_t FSilentBlocks = 0; // read blocks in a row without an answer
    int64_t FNextAttemptMs = 0;
    std::atomic<bool> FConnecting{false}; // a TCP attempt of the worker's is under way
    std::atomic<bool> FSocketLost{false}; // a socket error while reconnection is on
    std::atomic<bool> FHostOpened{false}; // opened by the host and not closed by it since
    std::unique_ptr<tagSlaveStates> FSlaves;
    std::unique_ptr<TDirectQueue> FHanded; // direct requests for the worker
    // The frame trace.
    TTraceCallback FTrace = nullptr;
    void* FTraceContext = nullptr;
};
