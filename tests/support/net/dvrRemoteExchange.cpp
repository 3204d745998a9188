/*
 * Speaks the remote-access framing over one loopback connection. Requests go out as a header line
 * plus payload. Responses are read through buffer_, which keeps any bytes read past the current
 * response for the next read; fill, readLine and readResponse all draw on it.
 */
#include "tests/support/net/dvrRemoteExchange.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <string>

dvrRemoteExchange::dvrRemoteExchange(int port) : socket_(dvrRawSocket::connectTo("127.0.0.1", port)) {
    // SO_RCVTIMEO makes each recv give up after 20 s, so reads return "" instead of blocking.
    timeval limit{20, 0};
    ::setsockopt(socket_.descriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void dvrRemoteExchange::request(int id, int period, std::string_view text) const {
    // Id 3, period -1 and text "ping" give "request 3 -1 4\r\nping"; the length counts the bytes
    // of text.
    socket_.write("request " + std::to_string(id) + " " + std::to_string(period) + " " + std::to_string(text.size()) +
                  "\r\n" + std::string(text));
}

bool dvrRemoteExchange::fill(std::size_t size) {
    while (buffer_.size() < size) {
        std::string some = socket_.readSome(65536);
        // readSome gives "" at the end of the stream and on timeout alike.
        if (some.empty())
            return false;
        buffer_ += some;
    }
    return true;
}

std::string dvrRemoteExchange::readLine() {
    std::size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos) {
        std::string some = socket_.readSome(65536);
        if (some.empty())
            return "";
        buffer_ += some;
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return line;
}

dvrRemoteExchange::Response dvrRemoteExchange::readResponse() {
    Response response;
    // The buffer "\r\nresponse 7 5\r\nhello" gives id 7 and payload "hello"; anything after it
    // stays in buffer_.
    if (!fill(2) || buffer_.compare(0, 2, "\r\n") != 0)
        return response;
    buffer_.erase(0, 2);
    std::string header = readLine();
    unsigned long length = 0;
    // When the header does not parse, id may already be set, but the payload is empty and complete
    // is false.
    if (std::sscanf(header.c_str(), "response %d %lu", &response.id, &length) != 2)
        return response;
    if (!fill(length))
        return response;
    response.payload = buffer_.substr(0, length);
    buffer_.erase(0, length);
    response.complete = true;
    return response;
}

bool dvrRemoteExchange::closedByServer() {
    // Bytes still in buffer_ are not looked at; only the socket is drained.
    char some[4096];
    for (;;) {
        ssize_t got = ::recv(socket_.descriptor(), some, sizeof some, 0);
        if (got == 0)
            return true;
        if (got < 0)
            return errno == ECONNRESET;
    }
}

std::string dvrRemoteExchange::ask(std::string_view text, int id) {
    request(id, -1, text);
    return readResponse().payload;
}

std::string dvrRemoteExchange::login(std::string_view user, std::string_view storedPassword) {
    return ask("login " + std::string(user) + " " + std::string(storedPassword) + " 25 50", 1);
}
