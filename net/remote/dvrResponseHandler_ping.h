#pragma once

#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrResponseHandler.h"

// The answer to "ping", handed to the client board that asked.
class dvrResponseHandler_ping : public dvrResponseHandler {
public:
    explicit dvrResponseHandler_ping(dvrBoard_client& board) : board_(board) {}
    void handle(std::string_view payload) override { board_.pingAnswered(payload); }

private:
    dvrBoard_client& board_;
};
