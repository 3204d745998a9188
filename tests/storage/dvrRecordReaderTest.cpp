#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <mutex>
#include <random>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "storage/dvrDriveTable.h"
#include "storage/dvrFile.h"
#include "storage/dvrRecordReader.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// One page file of drive D written by hand, and the reader over it.
class dvrRecordReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.parse("D\n1\n", directory.path());
        drive = table.drives()[0];
        std::filesystem::create_directories(dvrDriveTable::recordingDirectory(drive));
    }

    std::string page() const { return dvrDriveTable::pageFilePath(drive, 0); }

    // The record bytes the writer makes of a frame.
    static std::vector<std::uint8_t> recordOf(const dvrTestFrame& frame) {
        const auto prefix = dvrStoredRecord::pack(frame.record);
        std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
        bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
        return bytes;
    }

    // The index row the writer makes of a frame stored at offset.
    static dvrIndexRow rowOf(const dvrTestFrame& frame, std::int64_t offset) {
        dvrIndexRow row;
        row.time = frame.record.seconds;
        row.milliseconds = static_cast<std::int32_t>(frame.record.milliseconds);
        row.bytes = frame.record.compressedSize;
        row.flags = frame.record.keyFrame | dvrStoredRecord::extensionFlag;
        row.codec = frame.record.codeText();
        row.device = static_cast<std::int32_t>(frame.record.boardId);
        row.input = static_cast<std::int32_t>(frame.record.input);
        row.partition = "D";
        row.offset = offset;
        return row;
    }

    dvrTemporaryDirectory directory;
    dvrDriveTable table;
    dvrDrive drive;
};

TEST_F(dvrRecordReaderTest, RecordOverwrittenWhileItIsReadIsNeverTakenForTheIndexedFrame) {
    // The ring comes round while playback reads: newer records keep landing where the indexed one
    // lies. Whatever the reader returns as the indexed frame must be exactly that frame's bytes.
    const dvrTestFrame indexed = makeTestFrame(16000, 1000);
    const std::vector<std::uint8_t> original = recordOf(indexed);
    const dvrIndexRow row = rowOf(indexed, 0);
    dvrRecordReader reader(table.drives());
    const int file = ::open(page().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    // One writer at a time, as in the recorder; the reader takes no part in it.
    std::mutex writing;
    std::atomic<bool> stop{false};
    std::thread overwrite([&] {
        std::minstd_rand random(1);
        // Never the indexed record, so a reader cannot be fooled by the old bytes coming back.
        for (std::uint32_t generation = 0; !stop.load(); ++generation) {
            const std::vector<std::uint8_t> newer = recordOf(makeTestFrame(indexed.data.size(), 2000 + generation));
            {
                std::lock_guard<std::mutex> guard(writing);
                EXPECT_EQ(::pwrite(file, newer.data(), newer.size(), 0), static_cast<ssize_t>(newer.size()));
            }
            // Lands at a different moment of the next read each time.
            for (std::uint32_t spin = random() % 20000; spin > 0 && !stop.load(std::memory_order_relaxed); --spin)
                ;
        }
    });
    int wrongData = 0;
    int refused = 0;
    // Until enough reads met an overwrite, however the two threads happen to be scheduled.
    for (int trial = 0; trial < 200000 && refused + wrongData < 40; ++trial) {
        {
            std::lock_guard<std::mutex> guard(writing);
            ASSERT_EQ(::pwrite(file, original.data(), original.size(), 0), static_cast<ssize_t>(original.size()));
        }
        std::vector<std::uint8_t> data;
        dvrStoredRecord::Parsed parsed;
        std::string reason;
        if (!reader.read(row, parsed, &data, reason))
            ++refused;
        else if (data != indexed.data)
            ++wrongData;
    }
    stop = true;
    overwrite.join();
    ::close(file);
    EXPECT_EQ(wrongData, 0) << refused << " reads saw a newer record and refused it";
    EXPECT_EQ(refused + wrongData, 40);
}

TEST_F(dvrRecordReaderTest, ImmutablePageFileIsReadAndLeftAsItWas) {
    // Evidence put beyond change (chattr +i) must stay playable: a reader asks for nothing but reading.
    const dvrTestFrame frame = makeTestFrame(5000, 1000);
    const std::vector<std::uint8_t> record = recordOf(frame);
    {
        const int file = ::open(page().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::pwrite(file, record.data(), record.size(), 0), static_cast<ssize_t>(record.size()));
        ::close(file);
    }
    const int file = ::open(page().c_str(), O_RDONLY | O_CLOEXEC);
    int attributes = 0;
    ASSERT_EQ(::ioctl(file, FS_IOC_GETFLAGS, &attributes), 0);
    attributes |= FS_IMMUTABLE_FL;
    if (::ioctl(file, FS_IOC_SETFLAGS, &attributes) != 0) {
        ::close(file);
        GTEST_SKIP() << "files cannot be made immutable here (needs CAP_LINUX_IMMUTABLE)";
    }
    dvrRecordReader reader(table.drives());
    std::vector<std::uint8_t> data;
    dvrStoredRecord::Parsed parsed;
    std::string reason;
    const bool read = reader.read(rowOf(frame, 0), parsed, &data, reason);
    attributes &= ~FS_IMMUTABLE_FL;
    ::ioctl(file, FS_IOC_SETFLAGS, &attributes);
    ::close(file);
    EXPECT_TRUE(read) << reason;
    EXPECT_EQ(data, frame.data);
    EXPECT_EQ(readFile(page()), std::string(record.begin(), record.end()));
}

TEST_F(dvrRecordReaderTest, WriterJoiningAReaderOfItsPageFileWritesAndTheReaderSeesIt) {
    { std::ofstream(page()) << "old"; }
    dvrFile reader = dvrFile::forReading(page());
    ASSERT_TRUE(reader.isOpen());
    dvrFile writer(page());
    EXPECT_EQ(writer.write("new", 3, 0), 3);
    char seen[3] = {};
    EXPECT_EQ(reader.read(seen, 3, 0), 3);
    EXPECT_EQ(std::string(seen, 3), "new");
}

} // namespace
