#pragma once

#include <string>
#include <string_view>

#include "tests/support/net/dvrRawSocket.h"

// A raw remote-access client for tests: writes lines and requests byte for byte and reads what
// comes back by the protocol's framing, so the server is judged by bytes no part of it produced.
// Every read gives up after 20 seconds, so a silent server fails a test instead of hanging it.
class dvrRemoteExchange {
public:
    struct Response {
        int id = -1;
        std::string payload;
        bool complete = false;
    };

    explicit dvrRemoteExchange(int port);

    void send(std::string_view bytes) const { socket_.write(bytes); }
    void request(int id, int period, std::string_view text) const;
    // The next "\r\nresponse <id> <n>\r\n" and its n bytes; incomplete when the stream ends first.
    Response readResponse();
    // The next CR LF terminated line, without CR LF; "" at the end of the stream.
    std::string readLine();
    // Whether the server closed the connection (reads the rest first, up to the end).
    bool closedByServer();
    // A once-run request and its response payload.
    std::string ask(std::string_view text, int id = 1);
    // Logs in with the stored password form; the reply payload.
    std::string login(std::string_view user, std::string_view storedPassword);
    // For socket options.
    int descriptor() const { return socket_.descriptor(); }

private:
    bool fill(std::size_t size);

    dvrRawSocket socket_;
    std::string buffer_;
};
