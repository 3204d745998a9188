/*
 * Checks the /metrics writer against the Prometheus text format. Label values are escaped one name
 * at a time, and a whole exposition is parsed line by line with regular expressions. When promtool
 * is installed it checks two expositions. Each exposition comes from dvrStatusMetrics::write over
 * a sample status built from a list of camera names.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "net/status/dvrStatusMetrics.h"
#include "tests/support/net/dvrStatusSample.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// /metrics in the Prometheus text format, judged by promtool where it is installed.
namespace {

// Only backslash, double quote and newline gain a backslash. A tab stays raw, valid UTF-8 passes
// through, and a lone byte that is not UTF-8 becomes the three bytes of the Unicode replacement
// character.
TEST(dvrStatusMetricsTest, LabelValuesAreEscapedAsTheFormatWants) {
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"Yard", "Yard"},
        {"Yard \"north\"", "Yard \\\"north\\\""},
        {"back\\slash\\", "back\\\\slash\\\\"},
        {"two\nlines", "two\\nlines"},
        {"tab\tkept", "tab\tkept"},
        {"P\xC3\xA4ivi", "P\xC3\xA4ivi"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrStatusMetrics::labelValue(c.name), c.escaped) << c.name;
}

TEST(dvrStatusMetricsTest, EveryFamilyIsDescribedAndRestrictedCamerasStayOut) {
    const std::string text = dvrStatusMetrics::write(sampleStatus({"Gate \"1\"", "Restricted", "Hall\\2"}));
    std::map<std::string, std::string> types;
    std::set<std::string> described;
    std::set<std::string> sampled;
    std::istringstream lines(text);
    const std::regex help("# HELP ([a-z_]+) .+");
    const std::regex type("# TYPE ([a-z_]+) (counter|gauge)");
    // A sample is a lower-case name, an optional brace-delimited label set and one number; a line
    // that is neither HELP, TYPE nor sample fails the test.
    const std::regex sample("([a-z_]+)(\\{.*\\})? [-0-9.e+]+");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, help))
            described.insert(match[1]);
        else if (std::regex_match(line, match, type))
            types[match[1]] = match[2];
        else if (std::regex_match(line, match, sample))
            sampled.insert(match[1]);
        else
            ADD_FAILURE() << "not a line of the format: " << line;
    }
    // A sampled family must have both a TYPE line and a HELP line. It is a counter exactly when
    // its name ends in _total: mirdal_camera_frames_grabbed_total must be a counter and
    // mirdal_camera_signal a gauge. The size check keeps a name of just _total from counting.
    for (const std::string& name : sampled) {
        ASSERT_TRUE(types.count(name)) << name << " has no type line";
        EXPECT_TRUE(described.count(name)) << name << " has no help line";
        EXPECT_EQ(types[name] == "counter", name.size() > 6 && name.substr(name.size() - 6) == "_total") << name;
    }
    EXPECT_NE(text.find("mirdal_camera_frames_grabbed_total{camera=\"Gate \\\"1\\\"\",board=\"Card\"} 1001\n"),
              std::string::npos)
        << text;
    // The third camera's count is 1003 and the first's 1001, so each sample is tied to its own
    // camera's escaped label.
    EXPECT_NE(text.find("mirdal_camera_frames_grabbed_total{camera=\"Hall\\\\2\",board=\"Card\"} 1003\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("mirdal_camera_signal{camera=\"Hall\\\\2\",board=\"Card\"} 0\n"), std::string::npos);
    EXPECT_NE(text.find("mirdal_storage_drive_free_bytes{drive=\"D\"} 123456789\n"), std::string::npos);
    // Drive E has no known free space, so it gets no sample at all rather than a placeholder
    // value.
    EXPECT_EQ(text.find("drive_free_bytes{drive=\"E\"}"), std::string::npos) << "unknown free space is no sample";
    EXPECT_EQ(text.find("Restricted"), std::string::npos);
}

TEST(dvrStatusMetricsTest, PromtoolAcceptsTheExposition) {
    if (!hasProgram("promtool"))
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus; scripts/install-packages.sh installs it)";
    // Runs once with no cameras, so camera families have no samples, and once with a quote, a
    // one-letter name, and a name holding a non-UTF-8 byte and a newline.
    for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"Gate \"1\"", "x", "caf\xE9\n"}}) {
        dvrTemporaryDirectory directory;
        directory.write("metrics.txt", dvrStatusMetrics::write(sampleStatus(names)));
        // The file is given on standard input; a non-zero exit fails the test and shows promtool's
        // findings with the text checked.
        auto [status, output] = runShellCommand("promtool check metrics < '" + directory.file("metrics.txt") + "'");
        EXPECT_EQ(status, 0) << output << "\n" << directory.read("metrics.txt");
    }
}

} // namespace
