/*
 * Checks dvrSettingsTransfer's export and import through a scripted user interface: the file
 * chosen in the dialog is saved to or run as a script, each step shows up as an event on the
 * interface, and the console line used is logged. Stop, Start and Beep handlers record their word,
 * which shows where the import runs the script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config/dvrConfigurationWriter.h"
#include "core/config/dvrSettingsTransfer.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrScriptedUserInterface.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

// The exact warning event the interface receives before the import file dialog.
const char* const importWarning =
    "message warning Warning! Loading other settings will merge them with the current\nconfiguration. If you "
    "experience any problems, try removing all capturing devices first.\n";

class dvrSettingsTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        console = dvrConsole::create();
        for (const char* word : {"Stop", "Start", "Beep"}) {
            console->setHandler(word, [this, word](const dvrCommand&) {
                commands.push_back(word);
                return 1;
            });
        }
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
    }
    void TearDown() override {
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
    }

    dvrTemporaryDirectory directory;
    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    dvrScriptedUserInterface user;
    std::vector<std::string> commands;
};

TEST_F(dvrSettingsTransferTest, ExportSavesToTheChosenFileAndLogsTheLine) {
    // A percent sign followed by s in the file name must reach the path unchanged.
    user.files.push_back(dvrUserInterface::ChosenFile{directory.path(), "export 100%s.mrd"});
    EXPECT_TRUE(dvrSettingsTransfer::exportSettings(user, *console));

    std::string path = directory.file("export 100%s.mrd");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), dvrConfigurationWriter::compose());
    EXPECT_EQ(user.events, std::vector<std::string>{"file Export settings Settings (*.mrd)|*.mrd save"});
    // The log gets the console line the export ran, with the full path.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"savesettings " + path + "\n"});
}

TEST_F(dvrSettingsTransferTest, ImportWarnsThenRunsTheScriptBetweenStopAndStart) {
    // The script changes a global setting and runs beep, so both its effect and its place in the
    // command order can be checked.
    directory.write("other site.mrd", "set global global customer string Other site\nbeep\n");
    user.files.push_back(dvrUserInterface::ChosenFile{directory.path(), "other site.mrd"});
    EXPECT_TRUE(dvrSettingsTransfer::importSettings(user, *console));

    EXPECT_EQ(dvrGlobalSettings::instance()->getText("customer"), "Other site");
    // Recording stops before the script runs and starts again after it.
    EXPECT_EQ(commands, (std::vector<std::string>{"Stop", "Beep", "Start"}));
    // After the file is chosen, progress is shown at 30, 50 and 100 percent, then closed.
    EXPECT_EQ(user.events,
              (std::vector<std::string>{importWarning, "file Import settings Settings (*.mrd)|*.mrd open",
                                        "progress Applying settings...", "progress 30", "progress 50",
                                        "progress 100", "progress end"}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"run " + directory.file("other site.mrd") + "\n"});
}

TEST_F(dvrSettingsTransferTest, CancelledDialogsChangeNothing) {
    // With no file queued the scripted dialogs count as cancelled, and both operations return
    // false.
    EXPECT_FALSE(dvrSettingsTransfer::exportSettings(user, *console));
    EXPECT_FALSE(dvrSettingsTransfer::importSettings(user, *console));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(log.messages().empty());
    // Nothing was written to the directory either.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

} // namespace
