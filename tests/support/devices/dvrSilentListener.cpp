/*
 * Creates a TCP socket and hands it to dvrListenOnLoopback, which gives the port; nothing ever
 * accepts on it, and it is closed at destruction.
 */
#include "tests/support/devices/dvrSilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/core/dvrFreePort.h"

dvrSilentListener::dvrSilentListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ >= 0)
        port_ = dvrListenOnLoopback(socket_, 64);
}

dvrSilentListener::~dvrSilentListener() {
    if (socket_ >= 0)
        ::close(socket_);
}
