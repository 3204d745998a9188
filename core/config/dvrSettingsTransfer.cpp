/*
 * Lets the operator export or import the recorder settings through file dialogs, and both paths
 * end in console commands. Export runs "savesettings" on the chosen path. Import shows a warning
 * first, then stops the recorder, runs the chosen file as a script and starts the recorder again
 * under a progress display. Both return false when the dialog is cancelled or when the console
 * command returns 0.
 */
#include "core/config/dvrSettingsTransfer.h"

#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrCatalogueFormat.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"

namespace {

std::string wildcard() {
    // With no translation this gives "Settings (*.mrd)|*.mrd". lookUp keeps a translated pattern
    // only if it takes the same single string, so it always matches the one argument given here.
    return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("%s (*.mrd)|*.mrd"),
                                       dvrTranslation::translate("Settings").c_str());
}

// The line is logged as data: a "%" in a chosen path is just a character.
int runLogged(dvrConsole& console, const std::string& line) {
    logMessage("%s\n", line.c_str());
    return console.run(line);
}

} // namespace

bool dvrSettingsTransfer::exportSettings(dvrUserInterface& userInterface, dvrConsole& console) {
    auto chosen = userInterface.chooseFile(dvrTranslation::translate("Export settings"), wildcard(), true);
    if (!chosen)
        return false;
    return runLogged(console, "savesettings " + chosen->path()) != 0;
}

bool dvrSettingsTransfer::importSettings(dvrUserInterface& userInterface, dvrConsole& console) {
    userInterface.showMessage(
        dvrTranslation::translate("Import settings"),
        dvrTranslation::translate(
            "Warning! Loading other settings will merge them with the current\nconfiguration. "
            "If you experience any problems, try removing all capturing devices first.\n"),
        dvrUserInterface::Icon::warning);
    auto chosen = userInterface.chooseFile(dvrTranslation::translate("Import settings"), wildcard(), false);
    if (!chosen)
        return false;
    userInterface.beginProgress(dvrTranslation::translate("Import settings"),
                                dvrTranslation::translate("Applying settings..."));
    // "start" is run even when the script returns 0, so a failed import does not leave capture
    // stopped.
    console.run("stop");
    userInterface.updateProgress(30);
    int result = runLogged(console, "run " + chosen->path());
    userInterface.updateProgress(50);
    console.run("start");
    userInterface.updateProgress(100);
    userInterface.endProgress();
    return result != 0;
}
