// Placeholder: the POSIX socket layer is being written.
#include "platform/client_socket.h"

struct TClientSocket::TImpl {
    std::string Host;
    int32_t Port = 0;
    TErrorHandler OnError;
};

TClientSocket::TClientSocket() : FImpl(std::make_shared<TImpl>()) {}
TClientSocket::~TClientSocket() = default;
void TClientSocket::SetHost(const std::string& host) {
    FImpl->Host = host;
}
void TClientSocket::SetPort(int32_t port) {
    FImpl->Port = port;
}
void TClientSocket::SetOnError(TErrorHandler handler) {
    FImpl->OnError = std::move(handler);
}
void TClientSocket::Open() {}
void TClientSocket::Close() {}
bool TClientSocket::Active() const {
    return false;
}
int32_t TClientSocket::BytesWaiting() {
    return 0;
}
int32_t TClientSocket::Receive(ByteString&, int32_t) {
    return -1;
}
int32_t TClientSocket::Send(const ByteString&) {
    return -1;
}
bool TClientSocket::Wait(int32_t) {
    return false;
}
void TClientSocket::Drain() {}
