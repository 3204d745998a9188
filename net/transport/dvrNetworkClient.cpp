/*
 * Connects a client to a host and port. The host and port are resolved, and each address is tried
 * in the resolver's order with a non-blocking connect bounded by the connection's time-out. The
 * first socket that connects is put back into blocking mode and handed to attachSocket, which
 * opens the connection. A client connects only once.
 */
#include "net/transport/dvrNetworkClient.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Connects without blocking longer than the time-out; the socket is blocking again afterwards.
bool connectWithin(int socket, const addrinfo& address, int timeoutMilliseconds) {
    // The original flags are kept so that blocking mode can be restored once the connect is done.
    int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    // A connect that succeeds at once skips the wait. Any error other than EINPROGRESS fails this
    // address.
    if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd entry{socket, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&entry, 1, timeoutMilliseconds);
        } while (ready < 0 && errno == EINTR);
        // A result of 0 is a time-out, and a negative one is a poll failure other than an
        // interruption.
        if (ready <= 0)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        // POLLOUT only says that the attempt ended. SO_ERROR tells whether it ended connected or
        // refused.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }
    return fcntl(socket, F_SETFL, flags) == 0;
}
} // namespace

int dvrNetworkClient::connect(const dvrNetAddress& address) {
    if (pollHandle() >= 0 || isConnected())
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* results = nullptr;
    // For example, port 65616 is masked to 80.
    std::string port = std::to_string(address.port() & 0xFFFF);
    // An empty host passes null, which makes getaddrinfo give the loopback addresses because
    // AI_PASSIVE is not set.
    const char* host = address.host().empty() ? nullptr : address.host().c_str();
    if (getaddrinfo(host, port.c_str(), &hints, &results) != 0 || !results)
        return -1;
    int opened = -1;
    for (addrinfo* candidate = results; candidate && opened < 0; candidate = candidate->ai_next) {
        int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (socket < 0)
            continue;
        // Sockets that fail are closed here, so only the chosen one stays open.
        if (connectWithin(socket, *candidate, getTimeout()))
            opened = socket;
        else
            ::close(socket);
    }
    freeaddrinfo(results);
    if (opened < 0)
        return -1;
    attachSocket(opened);
    return 1;
}
