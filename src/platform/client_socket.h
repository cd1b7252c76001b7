#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/byte_string.h"

// A non-blocking TCP client. Open starts the name lookup and the connection in the
// background and returns at once; Active is true exactly while the connection exists.
// Errors reach OnError with the platform's error number (errno on Linux, a failed name
// lookup there reports LookupFailedError; Winsock's own numbers on Windows, a failed
// lookup included); the handler may run on a thread of the socket's own
// (lookup and connection) or on the thread whose send or receive failed (or whose Active
// or BytesWaiting found the connection failed, e.g. reset by the peer). The handler may set the
// number to 0; the socket reads nothing back from it. The socket holds no
// lock of its own while the handler runs, and the handler may call Close. Threads and
// descriptors exist only while an attempt or a connection does (a name lookup that Close
// abandoned finishes in the background; the platform file says how its thread is ended).
class TClientSocket {
public:
    using TErrorHandler = std::function<void(int& errorCode)>;
    using TConnectHandler = std::function<void()>;

    // The number a name that does not exist is reported with, defined by each platform
    // file: Linux 998 (positive, below 1000, and no errno value); Windows
    // WSAHOST_NOT_FOUND (11001), where any other failed lookup reports Winsock's number.
    static const int LookupFailedError;

    TClientSocket();
    ~TClientSocket();
    TClientSocket(const TClientSocket&) = delete;
    TClientSocket& operator=(const TClientSocket&) = delete;

    void SetHost(const std::string& host);
    void SetPort(int32_t port);
    void SetOnError(TErrorHandler handler);
    // Called on the socket's own thread once a connection is established (Active is then
    // true), with no lock of the socket's held; it must not call back into the socket.
    void SetOnConnect(TConnectHandler handler);

    // Starts an attempt (abandoning one under way); never blocks.
    void Open();
    // Ends the connection, or abandons an attempt under way; a superseded attempt reports
    // nothing. Wakes a Wait in progress on another thread.
    void Close();
    bool Active() const;
    // True while a connection is established and not known to be lost, without asking
    // the kernel: cheap enough for every pass of a receive loop (the line's Up). A loss is found by
    // the next Wait, Receive or Send (and reported there), or by Active.
    bool Up() const;

    // Bytes that a Receive would take now without waiting; 0 when none or not active.
    int32_t BytesWaiting();
    // Appends what is waiting (up to maxBytes) to data; the count taken, 0 for none,
    // -1 on failure (a failure of an active connection is reported to OnError first).
    int32_t Receive(ByteString& data, int32_t maxBytes);
    // Sends all of frame; the count the socket took (the frame's length on success),
    // -1 on failure (reported to OnError when the connection was active).
    int32_t Send(const ByteString& frame);
    // Waits until bytes are waiting, the peer closed, Close ran on another thread, or
    // timeoutMs passed; true when there is something to look at (data or a closed line).
    bool Wait(int32_t timeoutMs);
    // Wait and Receive in one: the count taken, 0 when timeoutMs passed with nothing, -1
    // when the line failed (reported as Receive reports it) or closed. On Linux it is one
    // system call, a receive that waits in the kernel; Winsock waits, then receives.
    int32_t ReceiveWithin(ByteString& data, int32_t maxBytes, int32_t timeoutMs);
    // Throws away what is waiting in the input, without blocking. Right after this thread's
    // own look (Active, BytesWaiting) found nothing waiting, with nothing taken since, it
    // asks the kernel nothing: that look was the drain.
    void Drain();
    // While on, every receive that brings bytes has them acknowledged at once instead of
    // after the delayed acknowledgement, for answers awaited several at a time. Off (the
    // default) costs nothing per exchange.
    void AcknowledgeEachAnswer(bool on);

private:
    struct TImpl;
    std::shared_ptr<TImpl> FImpl;
};
