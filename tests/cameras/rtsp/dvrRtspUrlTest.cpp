#include <gtest/gtest.h>

#include "cameras/rtsp/dvrRtspUrl.h"

namespace {

TEST(dvrRtspUrl, AcceptsRtspAndTakesCredentialsOut) {
    struct Case {
        const char* text;
        bool usable;
        const char* url;
        const char* user;
        const char* password;
    } cases[] = {
        {"rtsp://cam.local/stream1", true, "rtsp://cam.local/stream1", "", ""},
        {"  RTSP://10.0.0.5:8554/a/b?x=1 ", true, "rtsp://10.0.0.5:8554/a/b?x=1", "", ""},
        {"rtsps://[::1]:322/live", true, "rtsps://[::1]:322/live", "", ""},
        {"rtsp://admin:s%40cret@cam/live", true, "rtsp://cam/live", "admin", "s@cret"},
        // The last "@" ends the user-info, so a password may hold an unescaped one.
        {"rtsp://admin:p@ss@cam:554", true, "rtsp://cam:554", "admin", "p@ss"},
        {"rtsp://viewer@cam/", true, "rtsp://cam/", "viewer", ""},
        {"", false, "", "", ""},
        {"file:///etc/passwd", false, "", "", ""},
        {"http://cam/video", false, "", "", ""},
        {"rtsp://", false, "", "", ""},
        {"rtsp://user:pw@/path", false, "", "", ""},
        {"rtsp://cam/a b", false, "", "", ""},
        {"rtsp://cam/\r\nx", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dvrRtspUrl::Parsed parsed = dvrRtspUrl::parse(c.text);
        EXPECT_EQ(parsed.usable, c.usable) << parsed.error;
        if (!c.usable) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        EXPECT_EQ(parsed.url, c.url);
        EXPECT_EQ(parsed.user, c.user);
        EXPECT_EQ(parsed.password, c.password);
    }
    EXPECT_FALSE(dvrRtspUrl::parse("rtsp://cam/" + std::string(dvrRtspUrl::maximumLength, 'a')).usable);
}

TEST(dvrRtspUrl, EscapesCredentialsIntoTheUrlHandedOn) {
    EXPECT_EQ(dvrRtspUrl::withCredentials("rtsp://cam:554/live", "ad min", "p@ss:/w"),
              "rtsp://ad%20min:p%40ss%3A%2Fw@cam:554/live");
    EXPECT_EQ(dvrRtspUrl::withCredentials("rtsp://cam/live", "", "ignored"), "rtsp://cam/live");
    EXPECT_EQ(dvrRtspUrl::withCredentials("rtsp://cam/live", "viewer", ""), "rtsp://viewer@cam/live");
    // What withCredentials builds parses back to the same parts.
    dvrRtspUrl::Parsed back = dvrRtspUrl::parse(dvrRtspUrl::withCredentials("rtsp://cam/x", "u:1", "%41@"));
    EXPECT_EQ(back.user, "u:1");
    EXPECT_EQ(back.password, "%41@");
    EXPECT_EQ(back.url, "rtsp://cam/x");
}

} // namespace
