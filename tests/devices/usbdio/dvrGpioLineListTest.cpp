#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/usbdio/dvrGpioLineList.h"

namespace {

using Lines = std::vector<unsigned>;

TEST(dvrGpioLineListTest, ReadsListsAndRangesInTheirOrder) {
    struct Case {
        const char* text;
        std::optional<Lines> lines;
    } cases[] = {
        {"", Lines{}},
        {"  ", Lines{}},
        {"0-7,12", Lines{0, 1, 2, 3, 4, 5, 6, 7, 12}},
        {"12, 3 - 4 ,0", Lines{12, 3, 4, 0}},
        {"16-31", Lines{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
        {"65535", Lines{65535}},
        {"0-16", std::nullopt},    // 17 lines
        {"0-15,16", std::nullopt}, // 17 lines
        {"3,3", std::nullopt},     // twice
        {"7-0", std::nullopt},     // backwards
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {"a", std::nullopt},
        {"-1", std::nullopt},
        {"65536", std::nullopt},
        {"4294967296", std::nullopt},
        {"0-4294967295", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dvrGpioLineList::parse(c.text), c.lines);
    }
}

} // namespace
