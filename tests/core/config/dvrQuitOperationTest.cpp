/*
 * Checks how dvrQuitOperation follows the savemode global setting: what it asks through a scripted
 * user interface, whether it saves settings.mrd in the console's settings directory and whether it
 * runs the Quit command. The fixture replaces the Quit handler with a counter, so quitting is
 * observed without ending anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config/dvrQuitOperation.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrScriptedUserInterface.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using Answer = dvrUserInterface::Answer;
using Buttons = dvrUserInterface::Buttons;

// The question asked in save mode 1; its second line belongs to the same message.
const char* const saveQuestion =
    "Quitting. Save settings?\nPlease note that shutting down the program will stop all recording!";

class dvrQuitOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        console = dvrConsole::create();
        // A settings directory with a space: the standard save line must still reach it.
        std::filesystem::create_directory(settingsDirectory);
        console->setSettingsDirectory(settingsDirectory);
        // Counts quits instead of ending the program; returning 1 reports the command as done.
        console->setHandler("Quit", [this](const dvrCommand&) {
            ++quits;
            return 1;
        });
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
    }
    void TearDown() override {
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
    }

    dvrTemporaryDirectory directory;
    std::string settingsDirectory = directory.file("settings dir");
    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    int quits = 0;
};

TEST_F(dvrQuitOperationTest, TheSaveModeDecidesWhatIsAskedAndSaved) {
    // Mode 2 saves and quits without a question; mode 1 asks yes, no or cancel with cancel as the
    // safe answer, and only yes saves; mode 0 only asks whether to quit, never saves, and quits on
    // yes.
    const struct {
        const char* what;
        int mode;
        std::optional<Answer> answer; // nothing: no question expected
        const char* question;
        Buttons buttons;
        Answer safeAnswer;
        bool saved;
        bool quit;
    } cases[] = {
        {"automatically", 2, std::nullopt, "", Buttons::ok, Answer::ok, true, true},
        {"ask, yes", 1, Answer::yes, saveQuestion, Buttons::yesNoCancel, Answer::cancel, true, true},
        {"ask, no", 1, Answer::no, saveQuestion, Buttons::yesNoCancel, Answer::cancel, false, true},
        {"ask, cancel", 1, Answer::cancel, saveQuestion, Buttons::yesNoCancel, Answer::cancel, false, false},
        {"manually, yes: quits without saving", 0, Answer::yes, "Really quit?", Buttons::yesNo, Answer::no,
         false, true},
        {"manually, no", 0, Answer::no, "Really quit?", Buttons::yesNo, Answer::no, false, false},
    };
    const std::string standardFile = settingsDirectory + "/settings.mrd";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The standard file is removed first, so its existence afterwards shows that this case
        // saved.
        std::filesystem::remove(standardFile);
        quits = 0;
        dvrGlobalSettings::instance()->setInt("savemode", c.mode);
        dvrScriptedUserInterface user;
        // Cases expecting no question queue no answer.
        if (c.answer)
            user.answers.push_back(*c.answer);

        EXPECT_EQ(dvrQuitOperation::run(user, *console), c.quit);
        EXPECT_EQ(std::filesystem::exists(standardFile), c.saved);
        EXPECT_EQ(quits, c.quit ? 1 : 0);
        if (!c.answer) {
            EXPECT_TRUE(user.questions.empty());
            continue;
        }
        ASSERT_EQ(user.questions.size(), 1u);
        EXPECT_EQ(user.questions[0].text, c.question);
        EXPECT_EQ(user.questions[0].buttons, c.buttons);
        EXPECT_EQ(user.questions[0].safeAnswer, c.safeAnswer);
    }
    // An empty log over all cases shows that each save reached a directory whose name has a space
    // without error.
    EXPECT_TRUE(log.messages().empty()) << log.all();
}

} // namespace
