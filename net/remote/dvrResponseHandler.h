#pragma once

#include <string_view>

// What a response to one request of a remote recorder's client means. handle runs on the
// reader thread of the connection, with no lock of the client board held, once per response
// (an empty payload included).
class dvrResponseHandler {
public:
    virtual ~dvrResponseHandler() = default;
    virtual void handle(std::string_view payload) = 0;
};
