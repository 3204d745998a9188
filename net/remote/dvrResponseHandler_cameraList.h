#pragma once

#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrResponseHandler.h"

// The answer to "listcameras", handed to the client board that asked.
class dvrResponseHandler_cameraList : public dvrResponseHandler {
public:
    explicit dvrResponseHandler_cameraList(dvrBoard_client& board) : board_(board) {}
    void handle(std::string_view payload) override { board_.cameraListReceived(payload); }

private:
    dvrBoard_client& board_;
};
