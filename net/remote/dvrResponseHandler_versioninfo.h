#pragma once

#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrResponseHandler.h"

// The answer to "versioninfo", handed to the client board that asked.
class dvrResponseHandler_versioninfo : public dvrResponseHandler {
public:
    explicit dvrResponseHandler_versioninfo(dvrBoard_client& board) : board_(board) {}
    void handle(std::string_view payload) override { board_.versionReceived(payload); }

private:
    dvrBoard_client& board_;
};
