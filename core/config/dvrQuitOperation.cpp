/*
 * Decides how the program quits, based on the global savemode: save without asking, ask whether to
 * save with a cancel option, or only confirm. When the user agrees, it runs "quit" through the
 * console. A false result means the user declined and the program keeps running.
 */
#include "core/config/dvrQuitOperation.h"

#include "core/config/dvrConfigurationWriter.h"
#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"

namespace {
using Answer = dvrUserInterface::Answer;
using Buttons = dvrUserInterface::Buttons;

int saveMode() {
    dvrSettingSet* global = dvrGlobalSettings::instance();
    // Without global settings the mode is manually, so only the confirmation is shown.
    return global ? global->getInt("savemode") : dvrQuitOperation::manually;
}
} // namespace

bool dvrQuitOperation::saveStandardFile(dvrConsole& console) {
    std::string directory = console.settingsDirectory();
    // Saves through the console's savesettings command; an empty settings directory means the
    // working directory. run ignores the result, so quitting goes ahead even if the save failed.
    return console.run("savesettings " + (directory.empty() ? std::string(".") : directory) +
                       "/settings.mrd") != 0;
}

bool dvrQuitOperation::run(dvrUserInterface& userInterface, dvrConsole& console) {
    const std::string title = dvrConfigurationWriter::programName;
    switch (saveMode()) {
    case automatically:
        saveStandardFile(console);
        break;
    case askOnExit: {
        Answer answer = userInterface.ask(
            title,
            dvrTranslation::translate(
                "Quitting. Save settings?\nPlease note that shutting down the program will stop "
                "all recording!"),
            Buttons::yesNoCancel, Answer::cancel);
        // Cancel, which is also the default answer, aborts quitting; No quits without saving.
        if (answer == Answer::cancel)
            return false;
        if (answer == Answer::yes)
            saveStandardFile(console);
        break;
    }
    default:
        // "Manually" means what its help text says: nothing is saved on the way out.
        if (userInterface.ask(title, dvrTranslation::translate("Really quit?"), Buttons::yesNo, Answer::no) !=
            Answer::yes)
            return false;
        break;
    }
    console.run("quit");
    return true;
}
