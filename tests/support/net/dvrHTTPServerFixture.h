/*
 * Gives each test three pattern cameras on one board, painted with fixed colours, and a snapshot
 * server started over them. SetUp must finish before a test fetches from port, and TearDown stops
 * the server before the cameras go.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/settings/dvrSettingSet.h"
#include "net/http/dvrBoard_httpServer.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrPatternCamera.h"

// A running snapshot server on 127.0.0.1 with a free port, over a page directory in a temporary
// directory and the cameras of a pattern board: camera 1 is 352x288 UYVY (red | blue), camera 2
// 640x480 RGB (green | white), camera 3 belongs to access group 1.
class dvrHTTPServerFixture : public ::testing::Test {
protected:
    static constexpr dvrPatternCamera::Colour red{220, 20, 20}, blue{20, 20, 220}, green{20, 200, 20},
        white{255, 255, 255};

    void SetUp() override {
        std::filesystem::create_directories(pages());
        // The cameras take board inputs 0 to 2 and are named pattern1 to pattern3.
        for (int i = 0; i < 3; ++i) {
            auto camera = std::make_unique<dvrPatternCamera>(&board);
            // A failed ASSERT returns from SetUp; gtest then skips the test body and still runs
            // TearDown.
            ASSERT_TRUE(camera->attach(i));
            camera->setName("pattern" + std::to_string(i + 1));
            cameras.push_back(std::move(camera));
        }
        // Size and format are set before init so the image buffer is made with them.
        cameras[1]->getSettings()->setInt("resolution", 1);
        cameras[1]->getSettings()->setInt("format", 3);
        cameras[2]->getSettings()->setInt("group", 1);
        for (auto& camera : cameras)
            ASSERT_TRUE(camera->init());
        // Painting needs the image that init made; on a camera without one, paint does nothing.
        cameras[0]->paint(red, blue);
        cameras[1]->paint(green, white);
        cameras[2]->paint(red, red);
        server = std::make_unique<dvrBoard_httpServer>(
            [this] {
                std::vector<dvrCamera*> list;
                for (auto& camera : cameras)
                    list.push_back(camera.get());
                return list;
            },
            pages());
        // Port 0 lets the system choose a free port, which listeningPort reads back.
        server->getSettings()->setInt("port", 0);
        server->getSettings()->setText("address", "127.0.0.1");
        ASSERT_TRUE(server->start());
        port = server->listeningPort();
        ASSERT_GT(port, 0);
    }

    void TearDown() override {
        // The server goes first because its camera list points into cameras.
        server.reset();
        cameras.clear();
    }

    std::string pages() const { return directory.path() + "/html"; }

    dvrTemporaryDirectory directory;
    dvrPatternBoard board;
    std::vector<std::unique_ptr<dvrPatternCamera>> cameras;
    std::unique_ptr<dvrBoard_httpServer> server;
    int port = 0;
};
