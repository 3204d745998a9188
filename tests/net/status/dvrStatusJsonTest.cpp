/*
 * Checks the /status.json writer by having Python's json module read its output. Each test builds
 * a sample status and writes it with dvrStatusJson::write, then hands the text to a short Python
 * program and compares what that program prints with the expected lines. Python decodes the file
 * as strict UTF-8, so a byte sequence the writer lets through unrepaired fails the run rather than
 * only the comparison. Both tests skip when python3 is not installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/dvrText.h"
#include "net/status/dvrStatusJson.h"
#include "tests/support/net/dvrStatusSample.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// /status.json as Python's json module reads it.
namespace {

// Gives two lowercase hex digits per byte, high half first: the byte 65 gives "41". The byte is
// taken unsigned so that values above 127 still index inside the table.
std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes)
        out.append({digits[byte >> 4], digits[byte & 0xF]});
    return out;
}

// Python reads the answer and prints what the test looks at, one item a line; names as the hex
// of their UTF-8 bytes, so no terminal or locale stands between.
std::string readByPython(const std::string& json, const std::string& program) {
    dvrTemporaryDirectory directory;
    directory.write("status.json", json);
    // The prelude leaves the parsed document in s; the caller's program is appended after it and
    // reads from s.
    directory.write("read.py", "import json, sys\n"
                               "with open(sys.argv[1], 'rb') as f:\n"
                               "    s = json.loads(f.read().decode('utf-8', 'strict'))\n" +
                                   program);
    auto [status, output] = runShellCommand("python3 '" + directory.file("read.py") + "' '" +
                                            directory.file("status.json") + "'");
    // A non-zero exit, such as a strict decoding or parsing failure, fails the test and shows
    // Python's output beside the JSON.
    EXPECT_EQ(status, 0) << output << "\n" << json;
    return output;
}

TEST(dvrStatusJsonTest, EveryNameSurvivesAndRestrictedCamerasStayOut) {
    if (!hasProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Names with quotes, backslashes, tab, newline and carriage return, raw byte escapes, bytes
    // that are not valid UTF-8 and a closing script tag; index 1 is the camera the writer must
    // leave out.
    const std::vector<std::string> names = {
        "Yard \"north\"",     "Restricted", "back\\slash\\",     "tab\there\nnewline\r", "\x01\x1f\x7f",
        "P\xC3\xA4ivi \xE2\x82\xAC", "caf\xE9 \xC0\xAF",    "</script>",
    };
    const std::string json = dvrStatusJson::write(sampleStatus(names));
    const std::string read = readByPython(json, "for c in s['cameras']:\n"
                                                "    print(c['number'], c['name'].encode('utf-8').hex())\n");
    // The expected output is built from the inputs: camera number i + 1, then the hex of the name
    // after dvrText::validUtf8, so invalid bytes are expected in whatever repaired form that
    // function gives.
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (i != 1) // camera 2 belongs to access group 1
            expected += std::to_string(i + 1) + " " + hex(dvrText::validUtf8(names[i])) + "\n";
    EXPECT_EQ(read, expected) << json;
    // The name must be absent from the whole text, not only from the camera list.
    EXPECT_EQ(json.find("Restricted"), std::string::npos);
}

TEST(dvrStatusJsonTest, FiguresKeepTheirTypesAndTheDrivesTheirPlace) {
    if (!hasProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string json = dvrStatusJson::write(sampleStatus({"Gate"}));
    const std::string read = readByPython(
        json, "c = s['cameras'][0]\n"
              "st = s['storage']\n"
              "print(s['recorder'], s['time'], s['uptime_seconds'], s['capturing'])\n"
              "print([(b['name'], b['kind'], b['state']) for b in s['boards']])\n"
              "print(c['board'], c['input'], c['running'], c['framerate'], c['measured_framerate'], c['recording'])\n"
              "print(c['frames_grabbed'], c['frames_recorded'], c['frames_dropped'], c['failed_grabs'],"
              " c['signal'], c['pictures'])\n"
              "print([(d['letter'], d['page_files'], d['free_bytes']) for d in st['drives']])\n"
              "print(st['page_file'], st['queued_frames'], st['queue_capacity'], st['index_rows'],"
              " st['oldest_recording'], st['newest_recording'], st['frames_stored'], st['frames_lost'])\n");
    // Python prints its own types: True for a JSON boolean, None for null and 75.2 for a float.
    // The four backslashes of the literal are two characters, Python's repr of the single
    // backslash in the board name, so that name round-trips unchanged.
    EXPECT_EQ(read, "Site \"A\" 1700000000 75.2 True\n"
                    "[('Card', 'xecap', 'started'), ('Web \\\\ server', 'httpserver', 'stopped')]\n"
                    "Card 0 True 10 9.75 motion\n"
                    "1001 500 2 3 True True\n"
                    "[('D', 4, 123456789), ('E', 2, None)]\n"
                    "mrd0003.tt 5 99 4242 1699990000 None 4300 1\n");
    // Anonymous clients learn nothing of the file system's layout.
    EXPECT_EQ(json.find("/srv"), std::string::npos) << json;
}

} // namespace
