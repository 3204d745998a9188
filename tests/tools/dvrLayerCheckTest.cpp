/*
 * Tests the layer table parser and the include checker on a temporary tree. The table test parses
 * one valid table, then each malformed text, expecting its exact error. The fixture writes a tree
 * that obeys its LAYERS file; the second test adds one offending file at a time, expects exactly
 * that finding, then removes the file so the next case starts from the clean tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tools/layers/dvrIncludeCheck.h"
#include "tools/layers/dvrLayerTable.h"

namespace {

TEST(dvrLayerTableTest, ReadsBottomToTopAndRefusesWhatCannotBeATable) {
    std::string error;
    // Folders are listed bottom to top; "*" lets tests include any folder, and "#" starts a
    // comment even after names.
    std::optional<dvrLayerTable> table =
        dvrLayerTable::parse("# comment\ncore:\n\ndevices: core # why\ntests: *\n", error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->folders(), (std::vector<std::string>{"core", "devices", "tests"}));
    EXPECT_TRUE(table->allows("devices", "core"));
    // A folder may include itself even when its line names nothing.
    EXPECT_TRUE(table->allows("core", "core"));
    EXPECT_FALSE(table->allows("core", "devices"));
    EXPECT_TRUE(table->allows("tests", "devices"));
    // A folder missing from the table is allowed nothing.
    EXPECT_FALSE(table->allows("unknown", "core"));
    // An empty list is spelled out as "nothing".
    EXPECT_EQ(table->allowedText("core"), "nothing");
    EXPECT_EQ(table->allowedText("devices"), "core");

    const struct {
        std::string text;
        std::string error;
    } faults[] = {
        {"", "no folders listed"},
        {"core\n", "line 1: expected \"folder: lower folders\""},
        {"core:\ncore:\n", "line 2: core is listed twice"},
        {"core: devices\ndevices:\n", "line 1: core names devices, which is not listed above it"},
        {"core:\ndevices: devices\n", "line 2: devices names itself"},
        {"co/re:\n", "line 1: \"co/re\" is not a folder name"},
        {"core:\ndevices: ../core\n", "line 2: \"../core\" is not a folder name"},
        {"core: " + std::string(dvrLayerTable::maximumLineLength, 'x') + "\n", "line 1: longer than 1000 characters"},
    };
    for (const auto& fault : faults) {
        // Cleared so each expectation sees only that text's message.
        error.clear();
        EXPECT_FALSE(dvrLayerTable::parse(fault.text, error)) << fault.text;
        EXPECT_EQ(error, fault.error) << fault.text;
    }
}

// A tree of two layers and a test folder; each case adds one file and expects its one fault.
class dvrIncludeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("LAYERS", "core:\ndevices: core\ntests: *\n");
        write("core/dvrBase.h", "#pragma once\n");
        write("core/log/dvrLog.h", "#pragma once\n#include <string>\n#include \"core/dvrBase.h\"\n");
        write("devices/dvrBoard.h", "#pragma once\n#include \"core/log/dvrLog.h\"\n");
        // Extra blanks around the # and the directive still make an include.
        write("devices/dvrBoard.cpp", "#include \"devices/dvrBoard.h\"\n\n#  include  \"core/dvrBase.h\"\n");
        write("tests/devices/dvrBoardTest.cpp", "#include \"devices/dvrBoard.h\"\n#include \"core/dvrBase.h\"\n");
        // Build trees and hidden folders are not the tree's sources.
        write("build/CMakeCache.txt", "");
        // These name no file and must give no finding, so build and hidden folders are not
        // scanned.
        write("build/generated.cpp", "#include \"nowhere.h\"\n");
        write(".git/hook.c", "#include \"nowhere.h\"\n");
    }

    void write(const std::string& name, const std::string& text) {
        std::filesystem::path path = std::filesystem::path(directory_.path()) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    dvrIncludeCheck::Result check() {
        std::string error;
        std::optional<dvrLayerTable> table = dvrLayerTable::read(directory_.file("LAYERS"), error);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(table) << error;
        return dvrIncludeCheck::run(directory_.path(), *table);
    }

    dvrTemporaryDirectory directory_;
};

TEST_F(dvrIncludeCheckTest, ATreeThatFollowsTheTablePasses) {
    dvrIncludeCheck::Result result = check();
    // The streamed message is built only when the expectation fails, so front() is read only when
    // there is a finding.
    EXPECT_TRUE(result.findings.empty()) << result.findings.front().file << ": " << result.findings.front().message;
    // Five sources: the two core headers, the board's header and source, and the board test. The
    // six includes are the quoted ones: one each in dvrLog.h and dvrBoard.h and two each in
    // dvrBoard.cpp and the test; <string> is not among them.
    EXPECT_EQ(result.files, 5u);
    EXPECT_EQ(result.includes, 6u);
}

TEST_F(dvrIncludeCheckTest, NamesFileLineAndFaultOfEveryWrongInclude) {
    const struct {
        std::string file;
        std::string text;
        std::size_t line;
        std::string message;
    } cases[] = {
        {"core/log/dvrLogFile.cpp", "#include \"core/log/dvrLog.h\"\n#include \"devices/dvrBoard.h\"\n", 2,
         "core may not include devices (\"devices/dvrBoard.h\"); core may include: nothing"},
        {"devices/dvrPort.cpp", "#include \"dvrBoard.h\"\n", 1,
         "include \"dvrBoard.h\" does not resolve to a file from the top of the tree"},
        {"devices/xecap/dvrXecap.cpp", "#include \"../dvrBoard.h\"\n", 1,
         "include \"../dvrBoard.h\" must name its whole path from the top of the tree"},
        {"devices/dvrPort.h", "#include \"/usr/include/stdio.h\"\n", 1,
         "include \"/usr/include/stdio.h\" must name its whole path from the top of the tree"},
        {"devices/dvrPort.h", "#include <devices/dvrBoard.h>\n", 1,
         "include <devices/dvrBoard.h> names a file of the tree: use quotes"},
        {"devices/xecap/core/log/dvrLog.h", "#pragma once\n", 0, ""},
        {"devices/xecap/dvrXecap.cpp", "\n\n#include \"core/log/dvrLog.h\"\n", 3,
         "include \"core/log/dvrLog.h\" resolves to two files: core/log/dvrLog.h and "
         "devices/xecap/core/log/dvrLog.h"},
        {"extras/dvrExtra.cpp", "\n", 0, "folder extras holds sources but is not in the layer table (LAYERS)"},
        {"tests/devices/dvrPortTest.cpp", "#include \"scripts/dvrScript.h\"\n", 1,
         "include \"scripts/dvrScript.h\" does not resolve to a file from the top of the tree"},
    };
    for (const auto& c : cases) {
        write(c.file, c.text);
        if (c.message.empty())
            continue; // a file the next case needs
        dvrIncludeCheck::Result result = check();
        // ASSERT so that a wrong count stops before front() is read.
        ASSERT_EQ(result.findings.size(), 1u) << c.file << ": " << c.text;
        const dvrIncludeCheck::Finding& finding = result.findings.front();
        EXPECT_EQ(finding.line, c.line) << c.text;
        EXPECT_EQ(finding.message, c.message);
        // Removed so the next case sees only its own finding.
        std::filesystem::remove(std::filesystem::path(directory_.path()) / c.file);
        // Drops the second dvrLog.h so core/log/dvrLog.h resolves to one file again in later
        // cases.
        std::filesystem::remove_all(std::filesystem::path(directory_.path()) / "devices/xecap/core");
    }
}

} // namespace
