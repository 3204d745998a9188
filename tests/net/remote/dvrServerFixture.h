#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "net/remote/dvrRemoteServerContext.h"
#include "tests/support/core/dvrCapturedLog.h"

class dvrBoard_server;
class dvrConsole;
class dvrCore;

// "secret" as the configuration stores it; remote clients send the stored form.
inline constexpr const char* scrambledSecret = "]4f595f4e5948";

// The remote-access server as the core runs it, with two cameras (Yard in access group 2) and
// three users: the administrator, alice without group 2 and bob with it. A thread stands in for
// the core refresh. Fixtures that shorten the login times set timing in their constructor.
class dvrServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int port() const;

    dvrRemoteServerContext::Timing timing;
    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    dvrCore* core = nullptr;
    dvrBoard_server* server = nullptr;
    std::atomic<bool> stopRefresh{false};
    std::thread refresher;
};

// The compressed frames of frame payloads, one after another: a raw MPEG-4 stream.
std::string streamOf(const std::vector<std::string>& payloads);
// Whether a frame's compressed data starts an intra-coded picture.
bool isIntraFrame(const std::string& payload);
// What ffmpeg says while it decodes the frames of the payloads (empty: they decode cleanly).
std::string decodeErrors(const std::vector<std::string>& payloads, const std::string& path);
