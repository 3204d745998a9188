/*
 * Wraps one POSIX socket descriptor in a move-only owner. Static factories make a loopback
 * listener or a numeric-address client, and instances accept, write all bytes, read until close or
 * read one chunk. The descriptor is closed when the owner is destroyed or reassigned, and -1 means
 * none.
 */
#include "tests/support/net/dvrRawSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

dvrRawSocket dvrRawSocket::listenOnLoopback() {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the value-initialised address, so bind takes a free port, which port()
    // then reports.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(descriptor, 16) != 0)
        throw std::runtime_error("cannot listen");
    return dvrRawSocket(descriptor);
}

dvrRawSocket dvrRawSocket::connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The numeric flags keep getaddrinfo from any name lookup; only the first result is tried.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result) != 0)
        throw std::runtime_error("cannot resolve");
    int descriptor = socket(result->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int connected = connect(descriptor, result->ai_addr, result->ai_addrlen);
    freeaddrinfo(result);
    // The descriptor is closed here because no dvrRawSocket owns it yet.
    if (connected != 0) {
        ::close(descriptor);
        throw std::runtime_error("cannot connect");
    }
    return dvrRawSocket(descriptor);
}

dvrRawSocket::~dvrRawSocket() { close(); }

// The moved-from object keeps -1, so its destructor closes nothing.
dvrRawSocket::dvrRawSocket(dvrRawSocket&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

dvrRawSocket& dvrRawSocket::operator=(dvrRawSocket&& other) noexcept {
    // Self-move is skipped, because closing first would lose the descriptor.
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

namespace {
// Gives the port of the socket (or of its peer), from an IPv4 or IPv6 address, in host order; 0
// when the call fails.
int portOf(int descriptor, bool peer) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    int result = peer ? getpeername(descriptor, reinterpret_cast<sockaddr*>(&storage), &size)
                      : getsockname(descriptor, reinterpret_cast<sockaddr*>(&storage), &size);
    if (result != 0)
        return 0;
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}
} // namespace

int dvrRawSocket::port() const { return portOf(descriptor_, false); }
int dvrRawSocket::localPort() const { return portOf(descriptor_, false); }

// On failure accept4 returns -1, which gives a socket whose isOpen is false.
dvrRawSocket dvrRawSocket::accept() const { return dvrRawSocket(::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC)); }

void dvrRawSocket::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error return instead of SIGPIPE; a
        // short send is resumed past the bytes already written.
        ssize_t written = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0)
            throw std::runtime_error("cannot write");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string dvrRawSocket::readAll() const {
    std::string all;
    char buffer[65536];
    ssize_t got;
    // recv returns 0 when the peer closes and -1 on an error or an expired receive limit; both end
    // the loop with what was read.
    while ((got = ::recv(descriptor_, buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, static_cast<std::size_t>(got));
    return all;
}

std::string dvrRawSocket::readSome(std::size_t size) const {
    std::string some(size, '\0');
    ssize_t got = ::recv(descriptor_, some.data(), size, 0);
    // Errors and the end of the stream both give "".
    some.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return some;
}

void dvrRawSocket::close() {
    // close can be called any number of times; the descriptor is forgotten after the first call.
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}
