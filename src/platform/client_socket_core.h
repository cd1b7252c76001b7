#pragma once
// The platform-neutral half of TClientSocket: the link under way or connected, the reports
// of its end, and the notifier list that Close waits for. Each platform file's TImpl
// derives from it with its own link type, which provides:
//   TThreadId, static TThreadId ThisThread()  the calling thread, as the OS names it
//   std::atomic<bool> Cancelled               set by Signal
//   bool Connected() const                    a connection is established on the link
//   void Signal()                             wakes every wait on the link
//   TSocketProbe Probe(int& error) const      looks at the connection, taking nothing
//   TSocketIo Read(char*, size_t, size_t& got, int& error) const     one receive, no wait
//   (ReadWithin(char*, size_t, int32_t waitMs, size_t&, int&): one receive that waits,
//   only on a platform that calls ReceiveWithin below)
//   TSocketIo Write(const char*, size_t, size_t& put, int& error) const  one send, no wait
//   int32_t Waiting() const                   bytes a receive would take now
//   void AckEach(bool on) const               acknowledge every arrival at once, or no more
//   void Acked() const                        after a receive that brought bytes, while on
//   TEndpoint, void Adopt(TEndpoint)          what a finished connect hands over
//   static void Discard(TEndpoint)            releases one the link no longer wants
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_string.h"
#include "platform/client_socket.h"

// Idle: alive with nothing waiting; Alive: alive, and input may be waiting.
enum class TSocketProbe { Alive, Idle, PeerClosed, Failed };
// How one non-blocking receive or send ended (a send never reports PeerClosed).
enum class TSocketIo { Done, WouldBlock, PeerClosed, Failed };

template <class TLink> struct TClientSocketCore {
    using TLinkPtr = std::shared_ptr<TLink>;

    std::string Host;
    int32_t Port = 0;
    TClientSocket::TErrorHandler OnError;
    TClientSocket::TConnectHandler OnConnect;

    std::mutex M;
    std::condition_variable Idle;                     // signalled when a notification ends
    TLinkPtr Link;                                    // the attempt under way or the connection
    std::vector<typename TLink::TThreadId> Notifiers; // threads inside a handler now

    // The last look at the input that found nothing waiting, and the count of takes from
    // the input (receives, drains) before it. A drain by the same thread with no take in
    // between has nothing to throw away, so it asks the kernel nothing: a direct request
    // looks at the connection first, and that look serves it. A look by another thread
    // may be long past, and counts for nothing. Kept under M.
    struct tagQuiet {
        typename TLink::TThreadId Thread{};
        const TLink* Link = nullptr;
        uint64_t Takes = 0;
    };
    tagQuiet Quiet;
    uint64_t Takes = 0;
    bool AckEach = false; // AcknowledgeEachAnswer's setting; kept under M

    // Sets one of the settings above; an attempt takes its copy when it starts.
    template <class T, class V> void Set(T& setting, V&& value) {
        std::lock_guard<std::mutex> lock(M);
        setting = std::forward<V>(value);
    }

    // The link when it is connected; null while connecting or closed. takes: the count of
    // takes from the input so far.
    TLinkPtr Connected(uint64_t* takes = nullptr) {
        std::lock_guard<std::mutex> lock(M);
        if (takes != nullptr) *takes = Takes;
        return Link && Link->Connected() ? Link : nullptr;
    }

    // The link, as Connected, for a take from its input; ackEach: whether the take's bytes
    // are to be acknowledged at once.
    TLinkPtr Taking(bool& ackEach) {
        std::lock_guard<std::mutex> lock(M);
        ++Takes;
        ackEach = AckEach;
        return Link && Link->Connected() ? Link : nullptr;
    }

    void AcknowledgeEachAnswer(bool on) {
        TLinkPtr link;
        {
            std::lock_guard<std::mutex> lock(M);
            if (AckEach == on) return;
            AckEach = on;
            if (Link && Link->Connected()) link = Link;
        }
        if (link) link->AckEach(on);
    }

    // Looks whether the peer closed or broke the connection since the last call; takes as
    // Connected gave it before the look.
    bool StillConnected(const TLinkPtr& link, uint64_t takes) {
        int error = 0;
        switch (link->Probe(error)) {
        case TSocketProbe::Idle: {
            std::lock_guard<std::mutex> lock(M);
            Quiet = tagQuiet{TLink::ThisThread(), link.get(), takes};
            return true;
        }
        case TSocketProbe::Alive: {
            std::lock_guard<std::mutex> lock(M);
            Quiet = tagQuiet{}; // input is waiting: an earlier look saw nothing any more
            return true;
        }
        case TSocketProbe::PeerClosed:
            Lose(link); // an orderly close by the peer is no error
            return false;
        case TSocketProbe::Failed:
            // Reported by whichever call finds it first, so that a reset is never lost.
            Fail(link, error);
            return false;
        }
        return false;
    }

    bool Active() {
        uint64_t takes = 0;
        const TLinkPtr link = Connected(&takes);
        return link && StillConnected(link, takes);
    }

    int32_t BytesWaiting() {
        uint64_t takes = 0;
        const TLinkPtr link = Connected(&takes);
        if (!link || !StillConnected(link, takes)) return 0;
        return link->Waiting();
    }

    int32_t Receive(ByteString& data, int32_t maxBytes) {
        return Take(data, maxBytes,
                    [](const TLink& link, char* to, size_t room, size_t& got, int& error) {
                        return link.Read(to, room, got, error);
                    });
    }

    // Receive, waiting up to waitMs for the bytes inside the link's own receive.
    int32_t ReceiveWithin(ByteString& data, int32_t maxBytes, int32_t waitMs) {
        return Take(data, maxBytes,
                    [waitMs](const TLink& link, char* to, size_t room, size_t& got, int& error) {
                        return link.ReadWithin(to, room, waitMs, got, error);
                    });
    }

    int32_t Send(const ByteString& frame) {
        const TLinkPtr link = Connected();
        if (!link) return -1;
        size_t sent = 0;
        while (sent < frame.size()) {
            size_t put = 0;
            int error = 0;
            const TSocketIo result =
                link->Write(frame.data() + sent, frame.size() - sent, put, error);
            sent += put;
            // A full send buffer means the peer stopped reading: the caller sees a short count.
            if (result == TSocketIo::WouldBlock) break;
            if (Ended(link, result, error)) return -1;
        }
        return static_cast<int32_t>(sent);
    }

    void Drain() {
        TLinkPtr link;
        {
            std::lock_guard<std::mutex> lock(M);
            const bool quiet = Quiet.Thread == TLink::ThisThread() && Quiet.Link == Link.get() &&
                               Quiet.Takes == Takes;
            Quiet = tagQuiet{};
            ++Takes;
            if (Link && Link->Connected() && !quiet) link = Link;
        }
        if (!link) return;
        char buffer[4096];
        // Bounded: a peer that sends without pause cannot keep the caller here.
        for (int round = 0; round < 64; ++round) {
            size_t got = 0;
            int error = 0;
            const TSocketIo result = link->Read(buffer, sizeof buffer, got, error);
            if (result != TSocketIo::Done) return (void)Ended(link, result, error);
        }
    }

    // The connection ended without an error of ours to report (the peer closed it).
    void Lose(const TLinkPtr& link) {
        std::lock_guard<std::mutex> lock(M);
        if (Link != link) return;
        Link.reset();
        link->Signal();
    }

    // Ends the link and reports the error, unless Close or a newer Open superseded it.
    void Fail(const TLinkPtr& link, int error) {
        TClientSocket::TErrorHandler handler;
        {
            std::lock_guard<std::mutex> lock(M);
            if (Link != link || link->Cancelled.load()) return;
            Link.reset();
            link->Signal();
            handler = OnError;
            Notifiers.push_back(TLink::ThisThread());
        }
        Notify([&] {
            int code = error;
            if (handler) handler(code);
        });
    }

    // Hands a finished connect to its link, unless it was abandoned while the last step ran.
    void Publish(const TLinkPtr& link, typename TLink::TEndpoint endpoint) {
        TClientSocket::TConnectHandler handler;
        {
            std::lock_guard<std::mutex> lock(M);
            if (Link != link || link->Cancelled.load()) {
                TLink::Discard(endpoint);
                return;
            }
            link->Adopt(endpoint);
            handler = OnConnect;
            if (!handler) return;
            Notifiers.push_back(TLink::ThisThread());
        }
        Notify(handler);
    }

    // Makes link the current one and starts its attempt, unless error (from the link's
    // set-up) already stops it; start returns 0 or the system's number. An attempt that
    // could not even start reports like one that failed.
    void Begin(const TLinkPtr& link, int error, const std::function<int()>& start) {
        {
            std::lock_guard<std::mutex> lock(M);
            Link = link;
            if (error == 0) error = start();
        }
        if (error != 0) Fail(link, error);
    }

    // Drops the link and waits for the handlers running on other threads. Called with M
    // held. A handler on this thread (one closing the socket) is not waited for; one on
    // another thread is, so that none runs once Close has returned.
    void Drop(std::unique_lock<std::mutex>& lock) {
        if (Link) Link->Signal();
        Link.reset();
        if (!IsNotifier()) Idle.wait(lock, [&] { return Notifiers.empty(); });
    }

private:
    // One take from the input by read (Read or ReadWithin), received straight into the
    // caller's string: no staging buffer per call.
    template <class TRead> int32_t Take(ByteString& data, int32_t maxBytes, const TRead& read) {
        bool ackEach = false;
        const TLinkPtr link = Taking(ackEach);
        if (!link) return -1;
        if (maxBytes <= 0) return 0;
        const size_t before = data.size();
        const size_t room = static_cast<size_t>(std::min<int32_t>(maxBytes, 65536));
        data.resize(before + room);
        size_t got = 0;
        int error = 0;
        const TSocketIo result = read(*link, &data[before], room, got, error);
        data.resize(before + got);
        if (ackEach && result == TSocketIo::Done && got > 0) link->Acked();
        return Ended(link, result, error) ? -1 : static_cast<int32_t>(got);
    }

    // True when a receive or send found the connection ended, which is then lost (the
    // peer closed it) or reported (it failed).
    bool Ended(const TLinkPtr& link, TSocketIo result, int error) {
        if (result == TSocketIo::PeerClosed) Lose(link);
        if (result == TSocketIo::Failed) Fail(link, error);
        return result == TSocketIo::PeerClosed || result == TSocketIo::Failed;
    }

    // Calls a handler with no lock held; Close on other threads waits until it has ended.
    void Notify(const std::function<void()>& call) {
        struct TDone {
            TClientSocketCore& S;
            ~TDone() {
                std::lock_guard<std::mutex> lock(S.M);
                auto me = std::find(S.Notifiers.begin(), S.Notifiers.end(), TLink::ThisThread());
                if (me != S.Notifiers.end()) S.Notifiers.erase(me);
                S.Idle.notify_all();
            }
        } done{*this};
        call();
    }

    bool IsNotifier() const {
        return std::find(Notifiers.begin(), Notifiers.end(), TLink::ThisThread()) !=
               Notifiers.end();
    }
};
