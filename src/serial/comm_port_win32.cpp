// The device half of TCommPort over the Windows serial communications interface. The device
// is opened for overlapped I/O: every read, write and event wait has its own event and wait
// record, is bounded by a time-out, and an event wait is ended at once by Close.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "serial/comm_port.h"
#include "serial/comm_port_device.h"
#include "serial/comm_step.h"

namespace {
using TStep = TCommStep;

TStep Fail(const char* text) {
    return TStep{GetLastError(), text};
}

// The texts of one transfer direction, by failing step.
struct TTransferTexts {
    const char* Error;      // the call failed at once
    const char* Aborted;    // completed with 995
    const char* Incomplete; // completed with 996
    const char* Overlapped; // completed with another code
    const char* Timeout;    // no completion within the time-out
    const char* WaitFailed; // the wait itself failed
    const char* Unexpected; // any other wait result
};

constexpr TTransferTexts ReadTexts{"Error in Read()",
                                   "Read aborted",
                                   "Read incomplete",
                                   "GetOverlappedResults in Read()",
                                   "Wait Timeout in Read()",
                                   "Wait Failed in Read()",
                                   "WaitForMultipleObjects in Read()"};
constexpr TTransferTexts WriteTexts{"Error in Write()",
                                    "Write aborted",
                                    "Write incomplete",
                                    "GetOverlappedResults in Write()",
                                    "Wait Timeout in Write()",
                                    "Wait Failed in Write()",
                                    "WaitForMultipleObjects in Write()"};

// Escape codes of EscapeCommFunction.
constexpr DWORD RaiseRts = SETRTS, LowerRts = CLRRTS, RaiseDtr = SETDTR, LowerDtr = CLRDTR,
                ClearBreak = CLRBREAK;

bool IsValid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

HANDLE NewEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr); // manual reset, initially clear
}

TCommStatus StatusOf(const COMSTAT& s) {
    TCommStatus status;
    status.Flags = s.fCtsHold | s.fDsrHold << 1 | s.fRlsdHold << 2 | s.fXoffHold << 3 |
                   s.fXoffSent << 4 | s.fEof << 5 | s.fTxim << 6;
    status.InQueue = s.cbInQue;
    status.OutQueue = s.cbOutQue;
    return status;
}

// Clears the line's error state; the status it reports is returned.
TCommStatus ClearLineError(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT s{};
    if (!ClearCommError(handle, &errors, &s)) return TCommStatus{};
    return StatusOf(s);
}

// A transfer or wait that was given up may still be running inside the driver: it is
// cancelled and its completion collected before its record, event or buffer go away.
// Returns the bytes it moved before it ended.
DWORD CollectPending(HANDLE handle, OVERLAPPED& wait) {
    if (HasOverlappedIoCompleted(&wait)) return 0;
    CancelIoEx(handle, &wait);
    DWORD moved = 0;
    GetOverlappedResult(handle, &wait, &moved, TRUE);
    return moved;
}

// COM1..COM9 are the only port names Win32 paths reserve: a bare COM12 would name a file
// in the current folder. A bare port name goes to the device namespace instead.
bool IsBarePortName(const std::string& path) {
    if (path.size() < 4 || path.size() > 6 || _strnicmp(path.c_str(), "COM", 3) != 0 ||
        path[3] == '0')
        return false;
    return path.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::string DeviceName(const TCommPort& port) {
    const std::string path = port.DevicePath();
    if (IsBarePortName(path)) return "\\\\.\\" + path;
    if (!path.empty()) return path;
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\COM%u", static_cast<unsigned>(port.ComNumber()));
    return name;
}

TStep OpenDevice(const std::string& name, HANDLE& handle) {
    handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail("INVALID_HANDLE_VALUE");
    if (GetFileType(handle) != FILE_TYPE_CHAR) return Fail("NOT IS FILE_TYPE_CHAR");
    return {};
}

// Reads return at once with what has arrived; writes have no driver time-out.
TStep SetTimeouts(HANDLE handle, COMMTIMEOUTS& timeouts) {
    GetCommTimeouts(handle, &timeouts);
    timeouts = COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0};
    if (!SetCommTimeouts(handle, &timeouts)) return Fail("SetCommTimeouts()");
    return {};
}

// The line settings and handshake of the port; every other member as the device has it.
void FillDcb(const TCommPort& port, DCB& dcb) {
    dcb.BaudRate = port.BaudRate();
    dcb.ByteSize = port.DataBits();
    dcb.Parity = port.Parity();
    dcb.StopBits = port.StopBits();
    dcb.fBinary = 1;
    dcb.fParity = port.Parity() != 0 ? 1 : 0;
    dcb.fOutxCtsFlow = port.OutxCtsFlow();
    dcb.fOutxDsrFlow = port.OutxDsrFlow();
    dcb.fDtrControl = static_cast<DWORD>(port.DtrControl());
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = port.OutX();
    dcb.fInX = port.InX();
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = static_cast<DWORD>(port.RtsControl());
    dcb.fAbortOnError = 0;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
}

TStep SetUpDevice(const TCommPort& port, HANDLE handle, TCommPortDevice& device) {
    if (!SetupComm(handle, port.InQueueSize(), port.OutQueueSize())) return Fail("SetupComm()");
    TStep step = SetTimeouts(handle, device.Timeouts);
    if (step.Failed()) return step;
    if (!SetCommMask(handle, port.EventMask())) return Fail("SetCommMask()");
    device.Dcb.DCBlength = 28;
    if (!GetCommState(handle, &device.Dcb)) return Fail("GetCommState()");
    FillDcb(port, device.Dcb);
    if (!SetCommState(handle, &device.Dcb)) return Fail("SetCommState()");
    if (!PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail("PurgeComm()");
    EscapeCommFunction(handle, RaiseDtr);
    EscapeCommFunction(handle, LowerRts);
    EscapeCommFunction(handle, ClearBreak);
    return {};
}

// Starts one overlapped read or write of count bytes.
using TStartTransfer = BOOL (*)(HANDLE, uint8_t*, DWORD, DWORD*, OVERLAPPED*);

BOOL StartRead(HANDLE handle, uint8_t* buffer, DWORD count, DWORD* done, OVERLAPPED* wait) {
    return ReadFile(handle, buffer, count, done, wait);
}

BOOL StartWrite(HANDLE handle, uint8_t* buffer, DWORD count, DWORD* done, OVERLAPPED* wait) {
    return WriteFile(handle, buffer, count, done, wait);
}

// The result of a transfer whose event was signalled.
TStep FetchResult(HANDLE handle, OVERLAPPED& wait, const TTransferTexts& texts, DWORD& total) {
    DWORD count = 0;
    if (GetOverlappedResult(handle, &wait, &count, FALSE)) {
        total += count;
        return {};
    }
    TStep step = Fail(texts.Overlapped);
    if (step.Code == ERROR_OPERATION_ABORTED) step.Text = texts.Aborted;
    if (step.Code == ERROR_IO_INCOMPLETE) {
        total += count;
        step.Text = texts.Incomplete;
    }
    ClearLineError(handle);
    return step;
}

TStep AwaitTransfer(HANDLE handle, OVERLAPPED& wait, DWORD timeout, const TTransferTexts& texts,
                    DWORD& total) {
    TStep step;
    switch (WaitForSingleObject(wait.hEvent, timeout)) {
    case WAIT_OBJECT_0:
        return FetchResult(handle, wait, texts, total);
    case WAIT_TIMEOUT:
        step = Fail(texts.Timeout);
        ClearCommBreak(handle);
        break;
    case WAIT_FAILED:
        step = Fail(texts.WaitFailed);
        break;
    default:
        step = Fail(texts.Unexpected);
        break;
    }
    ClearLineError(handle);
    return step;
}

TStep Attempt(HANDLE handle, HANDLE event, TStartTransfer start, uint8_t* buffer, DWORD count,
              DWORD timeout, const TTransferTexts& texts, DWORD& total) {
    OVERLAPPED wait{};
    wait.hEvent = event;
    DWORD now = 0;
    BOOL done = start(handle, buffer, count, &now, &wait);
    total = now;
    if (done) return {};
    TStep step = Fail(texts.Error);
    if (step.Code != ERROR_IO_PENDING) {
        ClearLineError(handle);
        return step;
    }
    const DWORD before = total;
    step = AwaitTransfer(handle, wait, timeout, texts, total);
    // What a given-up write had sent counts (996 may have told part of it already), so
    // that a second attempt never sends the frame again after part of it went out.
    const DWORD moved = CollectPending(handle, wait);
    if (moved > total - before) total = before + moved;
    return step;
}

// At most two attempts, the second only when the first failed with nothing moved.
struct TTransfer {
    bool Ok = false;
    DWORD Total = 0;
    TStep Recorded; // the last failed attempt's step
};

TTransfer Transfer(HANDLE handle, HANDLE event, TStartTransfer start, uint8_t* buffer, DWORD count,
                   DWORD timeout, const TTransferTexts& texts) {
    TTransfer result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        TStep step = Attempt(handle, event, start, buffer, count, timeout, texts, result.Total);
        result.Ok = !step.Failed();
        if (step.Failed()) result.Recorded = step;
        if (result.Ok || result.Total != 0) break;
    }
    return result;
}

struct TWaitOutcome {
    bool Ok = false;
    TStep Recorded;
    TCommStatus Status;
};

TStep AwaitCommEvent(HANDLE handle, OVERLAPPED& wait, HANDLE closeEvent, DWORD timeout) {
    HANDLE handles[2] = {wait.hEvent, closeEvent};
    DWORD count = 0;
    switch (WaitForMultipleObjects(2, handles, FALSE, timeout)) {
    case WAIT_OBJECT_0:
        if (GetOverlappedResult(handle, &wait, &count, FALSE)) return {};
        return Fail("GetOverlappedResults in WaitEvents()");
    case WAIT_OBJECT_0 + 1:
        return Fail("Close Comm WaitEvents()");
    case WAIT_TIMEOUT:
        return Fail("Wait Timeout in WaitEvents()");
    case WAIT_FAILED:
        return Fail("Wait Failed in WaitEvents()");
    default:
        return Fail("WaitForMultipleObjects in WaitEvents()");
    }
}

// One wait for an event of the mask; events receives the bits of a completed wait.
TWaitOutcome WaitForCommEvent(HANDLE handle, HANDLE closeEvent, DWORD mask, DWORD timeout,
                              uint32_t& events) {
    TWaitOutcome outcome;
    OVERLAPPED wait{};
    wait.hEvent = NewEvent();
    if (wait.hEvent == nullptr) {
        SetCommMask(handle, mask);
        return outcome;
    }
    DWORD bits = 0; // written by the driver until the wait is collected
    if (WaitCommEvent(handle, &bits, &wait)) {
        outcome.Ok = true;
    } else if (GetLastError() == ERROR_IO_PENDING) {
        outcome.Recorded = AwaitCommEvent(handle, wait, closeEvent, timeout);
        outcome.Ok = !outcome.Recorded.Failed();
        if (!outcome.Ok) outcome.Status = ClearLineError(handle);
    }
    if (outcome.Ok) outcome.Status = ClearLineError(handle);
    // Setting the mask again ends a wait still pending; only then may its record and
    // event go.
    SetCommMask(handle, mask);
    CollectPending(handle, wait);
    CloseHandle(wait.hEvent);
    events = outcome.Ok ? bits : 0;
    return outcome;
}
} // namespace

bool TCommPort::DeviceOpen() {
    HANDLE handle = INVALID_HANDLE_VALUE;
    TStep step = OpenDevice(DeviceName(*this), handle);
    if (!step.Failed()) step = SetUpDevice(*this, handle, *FDevice);
    HANDLE closeEvent = step.Failed() ? nullptr : NewEvent();
    if (step.Failed()) Record(step.Code, step.Text);
    if (closeEvent == nullptr) { // a failed step, or no close event (nothing recorded then)
        if (IsValid(handle)) CloseHandle(handle);
        return false;
    }
    FDevice->CloseEvent = closeEvent;
    FDevice->Handle.store(handle);
    return true;
}

bool TCommPort::Close() {
    if (!IsOpen()) return false;
    std::lock_guard<std::recursive_mutex> lock(FPortLock);
    HANDLE handle = FDevice->Handle.load();
    if (!IsValid(handle)) return false; // closed by another thread in the meantime
    if (FDevice->CloseEvent != nullptr) SetEvent(FDevice->CloseEvent);
    SetCommMask(handle, 0);
    {
        // Every waiter has collected its wait before the handles go.
        TWriteGuard guard(FDevice->WaitGuard);
        EscapeCommFunction(handle, LowerRts);
        EscapeCommFunction(handle, LowerDtr);
        if (CloseHandle(handle)) FDevice->Handle.store(TCommPortDevice::Closed);
        CloseHandle(FDevice->CloseEvent);
        FDevice->CloseEvent = TCommPortDevice::Closed;
    }
    return true;
}

bool TCommPort::DeviceRead(uint32_t count, size_t& total) {
    HANDLE event = NewEvent();
    if (event == nullptr) return false;
    TTransfer read = Transfer(FDevice->Handle.load(), event, StartRead, FReadBuffer.get(), count,
                              FTimeout, ReadTexts);
    CloseHandle(event);
    if (read.Recorded.Failed()) Record(read.Recorded.Code, read.Recorded.Text);
    total = read.Total;
    return read.Ok;
}

bool TCommPort::DeviceWrite(size_t size) {
    HANDLE handle = FDevice->Handle.load();
    const bool toggle = FRtsToggle || FRs485; // Windows' RS-485: the written RTS toggle
    if (toggle) EscapeCommFunction(handle, RaiseRts);
    TTransfer write;
    if (HANDLE event = NewEvent()) {
        write = Transfer(handle, event, StartWrite, FWriteBuffer.get(), static_cast<DWORD>(size),
                         FTimeout, WriteTexts);
        CloseHandle(event);
    }
    if (write.Recorded.Failed()) Record(write.Recorded.Code, write.Recorded.Text);
    if (toggle) EscapeCommFunction(handle, LowerRts);
    if (write.Ok && write.Total != size) {
        write.Ok = false;
        FErrorText = FLastError == 0 ? "Write timed out. (overlapped)"
                                     : "Error writing data to port (overlapped)";
    }
    return write.Ok;
}

bool TCommPort::DeviceWait(uint32_t& events, uint32_t timeoutMs, TCommStatus* status,
                           TCommStep& failure) {
    HANDLE handle = FDevice->Handle.load();
    if (!IsValid(handle)) return false; // closed while this wait took the guard
    TWaitOutcome outcome =
        WaitForCommEvent(handle, FDevice->CloseEvent, FEventMask, timeoutMs, events);
    if (status != nullptr) *status = outcome.Status;
    failure = outcome.Recorded;
    return outcome.Ok;
}
