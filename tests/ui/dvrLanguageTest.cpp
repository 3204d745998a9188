/*
 * Checks dvrLanguage against two catalogues compiled with msgfmt into a temporary directory. It
 * covers choosing a language by name or by the toolkit's number, the menu of languages, and that
 * dvrTranslation::translate returns whole translations while the language changes on another
 * thread. wxWidgets is initialised once for the suite. Each test writes fresh Finnish and German
 * catalogues and points dvrLanguage at them, and TearDown selects number 0 so the next test starts
 * from the default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <wx/init.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "core/language/dvrTranslation.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "ui/language/dvrLanguage.h"

namespace {

// Builds languages/<code>/mirdal.mo with msgfmt, translating "Not logged in".
void writeCatalogue(const dvrTemporaryDirectory& directory, const std::string& code, const std::string& translation) {
    // mkdir -p because languages/ may not exist yet.
    std::string folder = directory.file("languages/" + code);
    ASSERT_EQ(runShellCommand("mkdir -p '" + folder + "'").first, 0);
    // The entry with an empty msgid is the header declaring UTF-8; the translation is written
    // unescaped into the catalogue.
    std::ofstream(folder + "/mirdal.po") << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                         << "msgid \"Not logged in\"\nmsgstr \"" << translation << "\"\n";
    auto [status, output] = runShellCommand("msgfmt -o '" + folder + "/mirdal.mo' '" + folder + "/mirdal.po'");
    ASSERT_EQ(status, 0) << output;
}

class LanguageTest : public ::testing::Test {
protected:
    // Created once for the suite; each SetUp checks IsOk before using it.
    static void SetUpTestSuite() { toolkit = new wxInitializer; }
    static void TearDownTestSuite() {
        delete toolkit;
        toolkit = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(toolkit->IsOk());
        writeCatalogue(directory, "fi", "Ei kirjautunut");
        writeCatalogue(directory, "de", "Nicht angemeldet");
        dvrLanguage::setCatalogueDirectory(directory.file("languages"));
    }
    // Number 0 goes back to the default language.
    void TearDown() override { dvrLanguage::selectNumber(0); }

    static wxInitializer* toolkit;
    dvrTemporaryDirectory directory;
};

wxInitializer* LanguageTest::toolkit = nullptr;

TEST_F(LanguageTest, NamesAndNumbersChooseTheCatalogueAndTheSavedNameStays) {
    // "default" and an unknown name both give the untranslated text and leave the current name
    // empty.
    const struct {
        const char* word;
        const char* translation;
        const char* name;
    } cases[] = {
        {"fi_FI", "Ei kirjautunut", "fi_FI"},
        {"de_DE", "Nicht angemeldet", "de_DE"},
        {"default", "Not logged in", ""},
        {"xx_YY", "Not logged in", ""},
    };
    for (const auto& c : cases) {
        dvrLanguage::selectName(c.word);
        EXPECT_EQ(dvrTranslation::translate("Not logged in"), c.translation) << c.word;
        EXPECT_EQ(dvrLanguage::currentName(), c.name) << c.word;
    }
    // "Language" takes the toolkit's number as well as the name.
    int finnish = dvrLanguage::numberOf("fi_FI");
    // The toolkit's numbers for real languages are positive; 0 means default and -1 means unknown,
    // whether given a number or a name.
    ASSERT_GT(finnish, 0);
    EXPECT_EQ(dvrLanguage::numberOf(std::to_string(finnish)), finnish);
    EXPECT_EQ(dvrLanguage::numberOf("0"), 0);
    EXPECT_EQ(dvrLanguage::numberOf("999999"), -1);
    EXPECT_EQ(dvrLanguage::numberOf("no such language"), -1);
    EXPECT_TRUE(dvrLanguage::selectNumber(finnish));
    EXPECT_EQ(dvrLanguage::currentName(), "fi_FI");
    EXPECT_FALSE(dvrLanguage::selectNumber(999999));
}

TEST_F(LanguageTest, MenuOffersSystemEnglishAndEachInstalledCodeOnce) {
    std::vector<dvrLanguage::MenuEntry> menu = dvrLanguage::menu(directory.file("languages"));
    // System language, then English, Finnish and German, each just once.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].description, "System language");
    EXPECT_EQ(menu[0].menuText, "in System language");
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < menu.size(); ++i) {
        // Only the first word of each description is compared; the list is sorted because the menu
        // order is not checked.
        rest.push_back(menu[i].description.substr(0, menu[i].description.find(' ')));
        EXPECT_EQ(menu[i].menuText, "in " + menu[i].description);
    }
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"English", "Finnish", "German"}));
}

TEST_F(LanguageTest, ThreadsTranslateWhileTheLanguageChanges) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> translators;
    for (int i = 0; i < 3; ++i)
        translators.emplace_back([&] {
            // Any text other than one of the three whole strings counts as wrong, for example a
            // torn or empty one.
            while (!stop) {
                std::string text = dvrTranslation::translate("Not logged in");
                if (text != "Not logged in" && text != "Ei kirjautunut" && text != "Nicht angemeldet")
                    ++wrong;
            }
        });
    // 30 switches, cycling through Finnish, German and default while the threads translate.
    for (int round = 0; round < 30; ++round)
        dvrLanguage::selectName(round % 3 == 0 ? "fi_FI" : round % 3 == 1 ? "de_DE" : "default");
    stop = true;
    for (std::thread& thread : translators)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
