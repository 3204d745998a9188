#pragma once

#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrResponseHandler.h"

// The answer to "login", handed to the client board that asked.
class dvrResponseHandler_login : public dvrResponseHandler {
public:
    explicit dvrResponseHandler_login(dvrBoard_client& board) : board_(board) {}
    void handle(std::string_view payload) override { board_.loginAnswered(payload); }

private:
    dvrBoard_client& board_;
};
