/*
 * Checks how dvrVivotekParameters turns key/value settings into a Target. Each table case is fed
 * through set() one pair at a time, and then target() is asked whether the result is usable, for a
 * reason when it is not, and for the display URL and the URL actually opened. The cases spell out
 * the rules. Blanks around the host are trimmed. Port 80, 0 and 70000 all leave the port out.
 * Channels are clamped to 1–32, and channel 1 adds no query. Credentials are percent-encoded and
 * appear only in the opened URL. A host that is already an http, https or rtsp URL is used as
 * given. Two plain tests cover the model key and the secrets list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/vivotek/dvrVivotekParameters.h"

namespace {

// One parameterised case. Its name becomes the gtest test name through the generator at the
// bottom, so it must be unique and made only of letters, digits and underscores.
struct UrlCase {
    const char* name;
    // Applied in this order, and each pair must be accepted by set().
    std::vector<std::pair<const char*, const char*>> settings;
    bool usable;
    // Display form, which never carries credentials. For refused cases this and url are left empty
    // because the test does not compare them.
    const char* shownUrl;
    const char* url; // what the reader opens
};

// Worked examples. In "p@ss:w/rd" the @, : and / become %40, %3A and %2F. With a full URL as host,
// port 99 is ignored, and %d is replaced by the channel, so live%d.sdp with channel 4 gives
// live4.sdp.
const UrlCase urlCases[] = {
    {"plain_host", {{"host", "10.0.0.5"}}, true, "http://10.0.0.5/mpeg4", "http://10.0.0.5/mpeg4"},
    {"blanks_around_host",
     {{"host", "  cam.local \t"}},
     true,
     "http://cam.local/mpeg4",
     "http://cam.local/mpeg4"},
    {"port_80_is_left_out", {{"host", "h"}, {"port", "80"}}, true, "http://h/mpeg4", "http://h/mpeg4"},
    {"port_0_becomes_80", {{"host", "h"}, {"port", "0"}}, true, "http://h/mpeg4", "http://h/mpeg4"},
    {"port_out_of_range_becomes_80",
     {{"host", "h"}, {"port", "70000"}},
     true,
     "http://h/mpeg4",
     "http://h/mpeg4"},
    {"other_port", {{"host", "h"}, {"port", "8080"}}, true, "http://h:8080/mpeg4", "http://h:8080/mpeg4"},
    {"channel_1_has_no_query", {{"host", "h"}, {"channel", "1"}}, true, "http://h/mpeg4", "http://h/mpeg4"},
    {"channel_above_1",
     {{"host", "h"}, {"channel", "3"}},
     true,
     "http://h/mpeg4?channel=3",
     "http://h/mpeg4?channel=3"},
    {"channel_clamped_to_32",
     {{"host", "h"}, {"channel", "99"}},
     true,
     "http://h/mpeg4?channel=32",
     "http://h/mpeg4?channel=32"},
    {"channel_below_1_is_1", {{"host", "h"}, {"channel", "-4"}}, true, "http://h/mpeg4", "http://h/mpeg4"},
    {"credentials_only_in_the_opened_url",
     {{"host", "h"}, {"username", "admin"}, {"password", "p@ss:w/rd"}},
     true,
     "http://h/mpeg4",
     "http://admin:p%40ss%3Aw%2Frd@h/mpeg4"},
    {"url_as_it_is",
     {{"host", "http://h:81/video.m4v"}, {"port", "99"}},
     true,
     "http://h:81/video.m4v",
     "http://h:81/video.m4v"},
    {"url_with_channel",
     {{"host", "rtsp://h/live%d.sdp"}, {"channel", "4"}},
     true,
     "rtsp://h/live4.sdp",
     "rtsp://h/live4.sdp"},
    {"https_url_with_credentials",
     {{"host", "https://h/s"}, {"username", "u"}, {"password", "pw"}},
     true,
     "https://h/s",
     "https://u:pw@h/s"},
    {"other_schemes_are_refused", {{"host", "file:///etc/passwd"}}, false, "", ""},
    {"user_info_in_the_host_is_refused", {{"host", "http://u:secret@h/mpeg4"}}, false, "", ""},
    {"blanks_inside_the_host_are_refused", {{"host", "h x"}}, false, "", ""},
    {"control_characters_are_refused", {{"host", "h\r\nX-Evil: 1"}}, false, "", ""},
    {"no_host", {{"username", "u"}}, false, "", ""},
};

class dvrVivotekUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(dvrVivotekUrl, FollowsTheRule) {
    dvrVivotekParameters parameters;
    // The key is streamed into the failure message so that a rejected setting is named.
    for (const auto& [key, value] : GetParam().settings)
        ASSERT_TRUE(parameters.set(key, value)) << key;
    dvrVivotekParameters::Target target = parameters.target();
    // On a mismatch the target's own reason is printed to show why it decided as it did.
    ASSERT_EQ(target.usable, GetParam().usable) << target.reason;
    if (!target.usable) {
        // A refusal must always explain itself. The URLs of an unusable target are not checked.
        EXPECT_FALSE(target.reason.empty());
        return;
    }
    EXPECT_EQ(target.shownUrl, GetParam().shownUrl);
    EXPECT_EQ(target.url, GetParam().url);
}

// Instantiates one test per table row, each named after the row's name field.
INSTANTIATE_TEST_SUITE_P(Cases, dvrVivotekUrl, ::testing::ValuesIn(urlCases),
                         [](const ::testing::TestParamInfo<UrlCase>& info) {
                             return std::string(info.param.name);
                         });

// The upper-case key "TYPE" is accepted and stored verbatim in type. An unknown key such as
// "bitrate" makes set() return false.
TEST(dvrVivotekParameters, TheModelIsKeptAndUnknownKeysAreRefused) {
    dvrVivotekParameters parameters;
    EXPECT_TRUE(parameters.set("TYPE", "MPEG-4 network source"));
    EXPECT_EQ(parameters.type, "MPEG-4 network source");
    EXPECT_FALSE(parameters.set("bitrate", "5"));
}

// A password is listed in secrets twice: first as typed, then percent-encoded (the space becomes
// %20).
TEST(dvrVivotekParameters, ThePasswordIsASecretInBothForms) {
    dvrVivotekParameters parameters;
    parameters.set("host", "h");
    parameters.set("password", "a b");
    // Both forms, in exactly this order, are expected.
    EXPECT_EQ(parameters.target().secrets, (std::vector<std::string>{"a b", "a%20b"}));
}

} // namespace
