#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cameras/network/dvrNetworkCameraModels.h"
#include "cameras/network/dvrNetworkCameraUrl.h"

namespace {

struct UrlCase {
    const char* name;
    int model;
    const char* host;
    const char* port;
    const char* username;
    int channel;
    int quality;
    int resolution;
    const char* url;   // empty: nothing can be fetched
    const char* shown; // what "path" shows
};

constexpr const char* password = "p@ss:w/rd";

// Host "cam", channel, quality and resolution as the case says; user "ann" where named.
const UrlCase cases[] = {
    // Axis: no credentials, compression = 100 - quality after "?" or "&".
    {"axis2100_high", 102100, "cam", "8081", "ann", 2, 30, 1, "http://cam:8081/jpg/hugesize.jpg?compression=70",
     "http://cam:8081/jpg/hugesize.jpg?compression=70"},
    {"axis2100_low", 102100, "cam", "", "", 1, 80, 0, "http://cam/jpg/fullsize.jpg?compression=20",
     "http://cam/jpg/fullsize.jpg?compression=20"},
    {"axis2400", 102400, "cam", "", "", 2, 30, 1,
     "http://cam/axis-cgi/jpg/image.cgi?camera=2&resolution=4CIF&compression=70",
     "http://cam/axis-cgi/jpg/image.cgi?camera=2&resolution=4CIF&compression=70"},
    {"axis2400_cif", 102400, "cam", "", "", 1, 100, 0,
     "http://cam/axis-cgi/jpg/image.cgi?camera=1&resolution=CIF&compression=0",
     "http://cam/axis-cgi/jpg/image.cgi?camera=1&resolution=CIF&compression=0"},
    {"axis200_low", 100200, "cam", "", "", 1, 80, 0, "http://cam/fullsize.jpg?compression=20",
     "http://cam/fullsize.jpg?compression=20"},
    {"axis200_high", 100200, "cam", "", "", 1, 1, 1, "http://cam/hugesize.jpg?compression=99",
     "http://cam/hugesize.jpg?compression=99"},
    {"axis205_low", 100205, "cam", "", "", 1, 80, 0, "http://cam/jpg/image.jpg?resolution=320x240&compression=20",
     "http://cam/jpg/image.jpg?resolution=320x240&compression=20"},
    {"axis205_high", 100205, "cam", "", "", 1, 80, 1, "http://cam/jpg/image.jpg?resolution=640x480&compression=20",
     "http://cam/jpg/image.jpg?resolution=640x480&compression=20"},
    {"axis_unknown_model", 150000, "cam", "", "", 1, 80, 0, "http://cam?compression=20", "http://cam?compression=20"},
    // Mirdal DVR: credentials, port 8080 unless given.
    {"mirdal_low", 700000, "cam", "", "ann", 3, 80, 0, "http://cam:8080/camera/3.jpg?width=352&height=288&quality=80",
     "http://ann@cam:8080/camera/3.jpg?width=352&height=288&quality=80"},
    {"mirdal_high_port", 700000, "cam", "9090", "", 1, 55, 1,
     "http://cam:9090/camera/1.jpg?width=704&height=576&quality=55",
     "http://cam:9090/camera/1.jpg?width=704&height=576&quality=55"},
    {"mobotix_m1", 400001, "cam", "81", "ann", 1, 80, 0, "http://cam:81/record/current.jpg",
     "http://ann@cam:81/record/current.jpg"},
    {"mobotix_m10", 400010, "cam", "", "", 1, 80, 1, "http://cam/record/current.jpg", "http://cam/record/current.jpg"},
    {"panasonic_nm100", 200100, "cam", "", "ann", 1, 80, 0, "http://cam/cgi-bin/camera?Session=0",
     "http://cam/cgi-bin/camera?Session=0"},
    {"panasonic_kx_clarity", 200010, "cam", "", "", 1, 66, 1,
     "http://cam/SnapshotJPEG?Resolution=640x480&Quality=Clarity",
     "http://cam/SnapshotJPEG?Resolution=640x480&Quality=Clarity"},
    {"panasonic_kx_standard_65", 200010, "cam", "", "", 1, 65, 0,
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Standard",
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Standard"},
    {"panasonic_kx_standard_33", 200010, "cam", "", "", 1, 33, 0,
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Standard",
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Standard"},
    {"panasonic_kx_motion_32", 200010, "cam", "", "", 1, 32, 0,
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Motion",
     "http://cam/SnapshotJPEG?Resolution=320x240&Quality=Motion"},
    {"pixord_full", 500000, "cam", "", "ann", 2, 80, 1, "http://cam/images2full", "http://ann@cam/images2full"},
    {"pixord_sif", 500000, "cam", "", "", 16, 80, 0, "http://cam/images16sif", "http://cam/images16sif"},
    {"sony", 600000, "cam", "8000", "ann", 1, 80, 0, "http://cam:8000/oneshotimage.jpg",
     "http://ann@cam:8000/oneshotimage.jpg"},
    {"vivotek_generic", 300000, "cam", "", "", 1, 80, 1, "http://cam/cgi-bin/video.jpg?quality=5&size=3",
     "http://cam/cgi-bin/video.jpg?quality=5&size=3"},
    {"vivotek_vs2402", 302402, "cam", "", "ann", 3, 19, 0, "http://cam/cgi-bin/video3.jpg?quality=1&size=2",
     "http://ann@cam/cgi-bin/video3.jpg?quality=1&size=2"},
    {"vivotek_unknown_model", 399999, "cam", "", "", 1, 100, 0, "http://cam?quality=6&size=2",
     "http://cam?quality=6&size=2"},
    // Addresses: IPv6 in brackets; hosts and ports that would change the URL's meaning are refused.
    {"ipv6_host", 600000, "[::1]", "8080", "", 1, 80, 0, "http://[::1]:8080/oneshotimage.jpg",
     "http://[::1]:8080/oneshotimage.jpg"},
    {"host_with_path", 600000, "cam/x?y=", "", "", 1, 80, 0, "", ""},
    {"host_with_user", 600000, "eve@cam", "", "", 1, 80, 0, "", ""},
    {"port_not_a_number", 600000, "cam", "80a", "", 1, 80, 0, "", ""},
    {"port_zero", 600000, "cam", "0", "", 1, 80, 0, "", ""},
    {"port_too_high", 600000, "cam", "65536", "", 1, 80, 0, "", ""},
    // Values outside every family fetch nothing.
    {"unknown_family", 800000, "cam", "", "", 1, 80, 0, "", ""},
    {"below_families", 99999, "cam", "", "", 1, 80, 0, "", ""},
    {"negative", -1, "cam", "", "", 1, 80, 0, "", ""},
};

class dvrNetworkCameraUrlTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(dvrNetworkCameraUrlTable, BuildsTheModelsUrl) {
    const UrlCase& c = GetParam();
    dvrNetworkCameraUrl::Settings settings;
    settings.model = c.model;
    settings.host = c.host;
    settings.port = c.port;
    settings.username = c.username;
    settings.password = *c.username ? password : "";
    settings.channel = c.channel;
    settings.quality = c.quality;
    settings.resolution = c.resolution;
    dvrNetworkCameraUrl::Target target = dvrNetworkCameraUrl::build(settings);
    EXPECT_EQ(target.usable, *c.url != 0);
    EXPECT_EQ(target.url, c.url);
    EXPECT_EQ(target.shownUrl, c.shown);
    EXPECT_EQ(target.shownUrl.find("p@ss"), std::string::npos);
    EXPECT_EQ(target.url.find("ann"), std::string::npos) << "credentials never go into the fetched URL";
    // Families that ask with credentials send them as authentication; the others send none.
    bool sendsCredentials = target.usable && *c.username && target.shownUrl != target.url;
    EXPECT_EQ(target.username, sendsCredentials ? "ann" : "");
    EXPECT_EQ(target.password, sendsCredentials ? password : "");
}

INSTANTIATE_TEST_SUITE_P(Models, dvrNetworkCameraUrlTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(dvrNetworkCameraUrlTest, EveryOfferedModelHasACase) {
    std::set<int> covered;
    for (const UrlCase& c : cases)
        covered.insert(c.model);
    for (const dvrNetworkCameraModels::Model& model : dvrNetworkCameraModels::all()) {
        if (model.value != 0) {
            EXPECT_TRUE(covered.count(model.value)) << model.label;
        }
    }
    EXPECT_EQ(dvrNetworkCameraModels::all().size(), 14u);
}

TEST(dvrNetworkCameraUrlTest, UserNamesAreEscapedInTheShownUrl) {
    dvrNetworkCameraUrl::Settings settings;
    settings.model = 600000;
    settings.host = "cam";
    settings.username = "a b@c:d/é";
    settings.password = "x";
    dvrNetworkCameraUrl::Target target = dvrNetworkCameraUrl::build(settings);
    EXPECT_EQ(target.shownUrl, "http://a%20b%40c%3Ad%2F%C3%A9@cam/oneshotimage.jpg");
    EXPECT_EQ(target.username, "a b@c:d/é");
    EXPECT_EQ(target.url, "http://cam/oneshotimage.jpg");
}

struct GenericCase {
    const char* name;
    const char* host;
    const char* username; // the settings' user name (password "set")
    const char* url;
    const char* shown;
    const char* sentUser;
    const char* sentPassword;
};

const GenericCase genericCases[] = {
    {"plain", "http://cam:81/snap.jpg?x=1", "", "http://cam:81/snap.jpg?x=1", "http://cam:81/snap.jpg?x=1", "", ""},
    {"https", "HTTPS://cam/a.jpg", "", "HTTPS://cam/a.jpg", "HTTPS://cam/a.jpg", "", ""},
    {"settings_credentials", "http://cam/a.jpg", "bob", "http://cam/a.jpg", "http://bob@cam/a.jpg", "bob", "set"},
    {"credentials_in_url", "http://an%20n:p%40ss@cam:81/a?b=1", "bob", "http://cam:81/a?b=1",
     "http://an%20n@cam:81/a?b=1", "an n", "p@ss"},
    {"user_without_password", "http://ann@cam/a", "", "http://cam/a", "http://ann@cam/a", "ann", ""},
    {"ftp", "ftp://cam/a.jpg", "", "", "", "", ""},
    {"file", "file:///etc/passwd", "", "", "", "", ""},
    {"no_scheme", "cam/a.jpg", "", "", "", "", ""},
    {"blank_inside", "http://cam/a b.jpg", "", "", "", "", ""},
    {"line_break", "http://cam/a.jpg\r\nX: y", "", "", "", "", ""},
    {"no_host", "http://user:pw@/a.jpg", "", "", "", "", ""},
};

class dvrNetworkCameraGenericUrl : public ::testing::TestWithParam<GenericCase> {};

TEST_P(dvrNetworkCameraGenericUrl, TakesTheAddressAsTheUrl) {
    const GenericCase& c = GetParam();
    dvrNetworkCameraUrl::Settings settings;
    settings.model = 0;
    settings.host = c.host;
    settings.username = c.username;
    settings.password = "set";
    dvrNetworkCameraUrl::Target target = dvrNetworkCameraUrl::build(settings);
    EXPECT_EQ(target.usable, *c.url != 0);
    EXPECT_EQ(target.url, c.url);
    EXPECT_EQ(target.shownUrl, c.shown);
    EXPECT_EQ(target.username, c.sentUser);
    EXPECT_EQ(target.password, c.sentPassword);
}

INSTANTIATE_TEST_SUITE_P(Urls, dvrNetworkCameraGenericUrl, ::testing::ValuesIn(genericCases),
                         [](const ::testing::TestParamInfo<GenericCase>& info) { return std::string(info.param.name); });

} // namespace
