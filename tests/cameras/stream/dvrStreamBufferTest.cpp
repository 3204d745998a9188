#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cameras/stream/dvrStreamBuffer.h"

namespace {

// A script of steps on a buffer of 100 bytes: "I40" adds a key frame of 40 bytes, "P30" a
// P-frame of 30, "h" hands over everything, "h1" hands one frame and then refuses (a full queue).
// Every frame's bytes hold its number in the script, so what comes out shows which frame it is.
struct BufferCase {
    const char* name;
    const char* script;
    const char* added;  // per added frame: k kept, b before a key frame, g group given up
    const char* handed; // the frames handed over, as "I40#1 P30#2"
};

void PrintTo(const BufferCase& c, std::ostream* out) {
    *out << c.script;
}

class dvrStreamBufferScripts : public testing::TestWithParam<BufferCase> {};

TEST_P(dvrStreamBufferScripts, KeepsAndHandsOverAsExpected) {
    const BufferCase& c = GetParam();
    dvrStreamBuffer buffer(100);
    std::istringstream steps(c.script);
    std::string step, added, handed;
    int number = 0;
    while (steps >> step) {
        if (step[0] == 'h') {
            int accept = step.size() > 1 ? std::stoi(step.substr(1)) : 1000;
            buffer.handOver([&](const dvrStreamBuffer::Entry& entry, const std::uint8_t* data) {
                if (accept-- <= 0)
                    return false;
                for (std::size_t at = 0; at < entry.size; ++at)
                    if (data[at] != data[0])
                        ADD_FAILURE() << "frame bytes mixed up";
                handed += (handed.empty() ? "" : " ") + std::string(entry.keyFrame ? "I" : "P") +
                          std::to_string(entry.size) + "#" + std::to_string(data[0]);
                return true;
            });
            continue;
        }
        dvrStreamBuffer::Entry entry;
        entry.keyFrame = step[0] == 'I';
        entry.size = static_cast<std::size_t>(std::stoi(step.substr(1)));
        std::vector<std::uint8_t> bytes(entry.size, static_cast<std::uint8_t>(++number));
        switch (buffer.add(entry, bytes.data())) {
        case dvrStreamBuffer::AddResult::kept:
            added += 'k';
            break;
        case dvrStreamBuffer::AddResult::beforeKeyFrame:
            added += 'b';
            break;
        case dvrStreamBuffer::AddResult::groupGivenUp:
            added += 'g';
            break;
        case dvrStreamBuffer::AddResult::tooLarge:
            added += 't';
            break;
        }
        EXPECT_LE(buffer.fill(), buffer.capacity());
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(handed, c.handed);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, dvrStreamBufferScripts,
    testing::Values(
        BufferCase{"NothingBeforeTheFirstKeyFrame", "P10 P10 I20 P10 h", "bbkk", "I20#3 P10#4"},
        // Each entry keeps its own flag: a later hand-over starts with a P-frame, flagged so.
        BufferCase{"EachEntryKeepsItsFlag", "I20 h P10 P10 h", "kkk", "I20#1 P10#2 P10#3"},
        // A key frame drops the old group when nothing of it waits for the storage.
        BufferCase{"KeyFrameStartsAFreshGroup", "I20 P10 I20 P10 h", "kkkk", "I20#3 P10#4"},
        // The rest of a group being recorded is stored after the next key frame arrived; once a
        // whole group went by without a hand-over, that rest is given up.
        BufferCase{"TailOfARecordedGroupFollows", "I20 h P10 I20 h", "kkk", "I20#1 P10#2 I20#3"},
        BufferCase{"TailIsKeptForOneGroupOnly", "I20 h P10 I20 I20 h", "kkkk", "I20#1 I20#4"},
        // Refused frames survive the next key frame and go first.
        BufferCase{"RefusedFramesWaitForTheNextHandOver", "I20 P10 P10 h1 I20 h", "kkkk",
                   "I20#1 P10#2 P10#3 I20#4"},
        // Handed entries make room for new ones.
        BufferCase{"HandedFramesMakeRoom", "I40 P40 h P40 P20 h", "kkkk", "I40#1 P40#2 P40#3 P20#4"},
        // Unhanded frames fill the buffer: the rest of the group goes, the next key frame resumes.
        BufferCase{"FullBufferGivesUpTheGroup", "I40 P40 P40 P10 I30 P10 h", "kkgbkk", "I30#5 P10#6"},
        BufferCase{"FramesLargerThanTheBuffer", "I101 I100 h", "tk", "I100#2"}),
    [](const testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

} // namespace
