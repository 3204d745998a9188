/*
 * Reads the command line into application options and chooses how to run. With a display it runs
 * the windowed recorder through the toolkit. Without one, or when the windowed start does not
 * happen, it runs the headless recorder. Option errors exit with 2 and --help with 0. Signal
 * handlers, the language choice and the language commands are set up before either way of running,
 * so both use them.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/dvrHeadlessRecorder.h"
#include "core/application/dvrDirectoryTable.h"
#include "core/console/dvrConsole.h"
#include "ui/application/DVR.h"
#include "ui/language/dvrLanguage.h"

#include <wx/app.h>
#include <wx/init.h>
#include "core/log/dvrLog.h"

namespace {
void printUsage() {
    std::printf("Usage: mirdal [--headless] [--verbose] [--no-watchdog]\n"
                "  --headless     run without windows (also when there is no display); commands are\n"
                "                 read from standard input, with or without windows\n"
                "  --verbose      write verbose messages to the log\n"
                "  --no-watchdog  do not start mirdal-watchdog (a service manager restarts the recorder)\n"
                "  --main-loop-timeout SECONDS\n"
                "                 how long the main loop may hang before the software watchdog acts\n"
                "                 (%d to %d, default 200; only with the setting \"swwatchdog\" on)\n",
                dvrApplication::minimumMainLoopTimeout, dvrApplication::maximumMainLoopTimeout);
}
} // namespace

int main(int argc, char** argv) {
    bool headless = false;
    dvrApplication::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--no-watchdog") == 0) {
            options.startWatchdogProgram = false;
        } else if (std::strcmp(argv[i], "--main-loop-timeout") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long seconds = std::strtol(argv[++i], &end, 10);
            // Rejects an empty value, trailing characters and values outside the range. For
            // example, "30s" stops strtol at 's' and exits with 2.
            if (*argv[i] == '\0' || *end != '\0' || seconds < dvrApplication::minimumMainLoopTimeout ||
                seconds > dvrApplication::maximumMainLoopTimeout) {
                std::fprintf(stderr, "mirdal: --main-loop-timeout takes %d to %d seconds\n",
                             dvrApplication::minimumMainLoopTimeout, dvrApplication::maximumMainLoopTimeout);
                return 2;
            }
            options.mainLoopTimeoutSeconds = static_cast<int>(seconds);
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            dvrLog::setVerbose(true);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            printUsage();
            return 0;
        } else {
            std::fprintf(stderr, "mirdal: unknown option `%s'\n", argv[i]);
            printUsage();
            return 2;
        }
    }
    // Both ways to run speak the configured language.
    options.chooseLanguage = [](const std::string& name) {
        dvrLanguage::setCatalogueDirectory(dvrDirectoryTable::directory(dvrDirectoryTable::languages));
        dvrLanguage::selectName(name);
    };
    options.addCommands = [](dvrConsole& console) { dvrLanguage::registerCommands(console); };
    dvrHeadlessRecorder::installSignalHandlers();
    if (!headless) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // There is no display only when DISPLAY and WAYLAND_DISPLAY are both unset or empty.
        if ((!display || !*display) && (!wayland || !*wayland)) {
            std::fputs("mirdal: no display found; running without windows.\n", stderr);
        } else {
            // The toolkit draws OpenGL through GLX, which needs the X11 back end.
            setenv("GDK_BACKEND", "x11", 0);
            // The options and standard input are handed over before wxEntry runs, so the windowed
            // recorder also reads commands from standard input.
            DVR::configure(options, STDIN_FILENO);
            // The toolkit gets only the program name: the options are ours.
            char* toolkitArguments[] = {argv[0], nullptr};
            int toolkitArgumentCount = 1;
            int result = wxEntry(toolkitArgumentCount, toolkitArguments);
            // wasStarted separates a windowed run that ended, whose result is the exit code, from
            // a display that could not be opened, which falls back to running without windows.
            if (DVR::wasStarted())
                return result;
            std::fputs("mirdal: the display cannot be opened; running without windows.\n", stderr);
        }
    }

    // The toolkit's base (catalogues, language table) without any window: a console application
    // object in place of the desktop one.
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new wxAppConsole; });
    wxInitializer toolkit;
    // A failed toolkit start is not fatal, and the headless recorder still runs.
    if (!toolkit.IsOk())
        std::fputs("mirdal: the toolkit cannot start; texts stay in English.\n", stderr);
    dvrHeadlessRecorder recorder(STDIN_FILENO, options);
    // A failed startUp gives exit code 1. After a run, shutDown is called here and again by the
    // destructor, where it does nothing.
    int result = 1;
    if (recorder.startUp()) {
        result = recorder.runUntilQuit();
        recorder.shutDown();
    }
    return result;
}
