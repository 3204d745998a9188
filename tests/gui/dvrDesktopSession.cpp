/*
 * Runs the recorder as a child process in a prepared directory and inspects the X display through
 * shell commands. xdotool finds windows, activates them and sends keys or text, while
 * ImageMagick's import and convert take screenshots and measure dark pixels. Window searches are
 * built by searchCommand, so titles are matched whole and literally. Free text placed in a command
 * goes through shellQuoted. The session owns the recorder process, and its destructor ends that
 * process before it reads the output, so a sanitizer report written at exit still fails the test.
 */
#include "tests/gui/dvrDesktopSession.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrShellCommand.h"

namespace {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen); for example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

// Returns the whole text when there is no newline, because find returns npos and substr then takes
// the rest.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Escapes regular-expression metacharacters and anchors both ends, so "Login (x)" becomes ^Login
// \(x\)$ and matches only that exact title. Errors are discarded, so a failed search yields empty
// output.
std::string searchCommand(const std::string& title) {
    std::string pattern = "^";
    for (char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    return "xdotool search --onlyvisible --name " + shellQuoted(pattern) + " 2>/dev/null";
}

// Windows whose whole title is title (xdotool matches a regular expression).
std::string findWindow(const std::string& title) {
    // A non-zero status, as when no window matches, gives an empty id.
    auto [status, output] = runShellCommand(searchCommand(title));
    return status == 0 ? firstLine(output) : std::string();
}

} // namespace

// On failure, throws with the script's output, so the test reports why the directory could not be
// prepared.
void dvrDesktopSession::prepareDemo(const std::string& directory) {
    auto [status, output] =
        runShellCommand(std::string("bash '") + MIRDAL_SOURCE_DIRECTORY + "/scripts/prepare-run-directory.sh' " + shellQuoted(directory));
    if (status != 0)
        throw std::runtime_error("prepare-run-directory.sh failed: " + output);
}

// Writes a .po file with an empty header entry declaring UTF-8 and a single message, then compiles
// it with msgfmt into the language folder; a failure throws with msgfmt's output.
void dvrDesktopSession::installCatalogue(const std::string& directory, const std::string& language,
                                         const std::string& msgid, const std::string& msgstr) {
    std::string folder = directory + "/languages/" + language;
    std::string source = directory + "/" + language + ".po";
    std::ofstream(source) << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                          << "msgid \"" << msgid << "\"\nmsgstr \"" << msgstr << "\"\n";
    auto [status, output] = runShellCommand("mkdir -p " + shellQuoted(folder) + " && msgfmt -o " +
                                            shellQuoted(folder + "/mirdal.mo") + " " + shellQuoted(source));
    if (status != 0)
        throw std::runtime_error("msgfmt failed: " + output);
}

// The recorder's output goes to output.txt in the run directory, which is where output() reads it.
dvrDesktopSession::dvrDesktopSession(const std::string& directory, std::vector<std::string> arguments)
    : directory_(directory), process_(std::make_unique<dvrRecorderProcess>(MIRDAL_PROGRAM, directory, arguments,
                                                                          "output.txt")) {}

// The process is reset first, so it has ended and output.txt is complete before it is searched.
dvrDesktopSession::~dvrDesktopSession() {
    process_.reset();
    std::string written = output();
    if (written.find("Sanitizer") != std::string::npos || written.find("runtime error:") != std::string::npos)
        ADD_FAILURE() << written;
}

std::string dvrDesktopSession::log() const { return readFile(directory_ + "/mirdal.log"); }

std::string dvrDesktopSession::output() const { return readFile(directory_ + "/output.txt"); }

// eventually repeats the search until an id is found; id stays empty if the wait runs out.
std::string dvrDesktopSession::waitForWindow(const std::string& title) {
    std::string id;
    eventually([&] { return !(id = findWindow(title)).empty(); });
    return id;
}

// Each line of the search output is read as a decimal id, and the largest is kept. The lines
// counted must reach count, so a lone box is not taken while its second window is still missing.
// For example, output "41943047\n41943061\n" with a count of 2 gives 41943061.
unsigned long dvrDesktopSession::waitForNewestWindow(const std::string& title, std::size_t count) {
    unsigned long newest = 0;
    eventually([&] {
        auto [status, output] = runShellCommand(searchCommand(title));
        newest = 0;
        std::size_t found = 0;
        std::size_t start = 0;
        while (status == 0 && start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            newest = std::max(newest, std::strtoul(output.substr(start, end - start).c_str(), nullptr, 10));
            ++found;
            start = end + 1;
        }
        return found >= count;
    });
    return newest;
}

bool dvrDesktopSession::hasWindow(const std::string& title) { return !findWindow(title).empty(); }

bool dvrDesktopSession::waitForWindowGone(const std::string& title) {
    return eventually([&] { return findWindow(title).empty(); });
}

std::string dvrDesktopSession::titleOf(const std::string& windowId) {
    return firstLine(runShellCommand("xdotool getwindowname " + windowId).second);
}

void dvrDesktopSession::key(const std::string& windowId, const std::string& keys) {
    runShellCommand("xdotool windowactivate --sync " + windowId + " >/dev/null 2>&1; xdotool key --clearmodifiers " +
                    keys);
}

bool dvrDesktopSession::confirmFileChooser(const std::string& windowId, const std::string& title) {
    // A newline is put in front of the output so every id sits between newlines; searching for
    // windowId framed by newlines then cannot match inside a longer id.
    auto open = [&] {
        return ("\n" + runShellCommand(searchCommand(title)).second).find("\n" + windowId + "\n") != std::string::npos;
    };
    for (int press = 0; press < 60 && open(); ++press) {
        // Return is sent only if the chooser actually became the active window, so a press never
        // lands on the window underneath.
        runShellCommand("xdotool windowactivate --sync " + windowId + " >/dev/null 2>&1; [ \"$(xdotool getactivewindow)\" = " +
                        windowId + " ] && xdotool key --clearmodifiers Return");
        // A second for the chooser to act on this press before the next.
        for (int look = 0; look < 100 && open(); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !open();
}

void dvrDesktopSession::type(const std::string& windowId, const std::string& text) {
    runShellCommand("xdotool windowactivate --sync " + windowId + " >/dev/null 2>&1; xdotool type --delay 20 " +
                    shellQuoted(text));
}

std::string dvrDesktopSession::screenshot(const std::string& name) {
    std::filesystem::create_directories(MIRDAL_GUI_ARTEFACTS);
    std::string path = std::string(MIRDAL_GUI_ARTEFACTS) + "/" + name + ".png";
    runShellCommand("import -window root " + shellQuoted(path));
    return path;
}

// Crops the area measured from the lower left, turns it grey and thresholds at 50% so every pixel
// is black or white, then prints 1 minus the mean, which is the dark share. A mean of 0.9, for
// example, gives 0.1.
double dvrDesktopSession::inkShare(const std::string& windowId, const std::string& name, const std::string& area) {
    std::filesystem::create_directories(MIRDAL_GUI_ARTEFACTS);
    std::string path = shellQuoted(std::string(MIRDAL_GUI_ARTEFACTS) + "/" + name + ".png");
    auto [status, output] = runShellCommand("import -window " + windowId + " " + path + " 2>/dev/null && convert " + path +
                                            " -gravity SouthWest -crop " + area +
                                            " +repage -colorspace Gray -threshold 50% -format '%[fx:1-mean]' info: 2>/dev/null");
    return status == 0 ? std::strtod(output.c_str(), nullptr) : -1;
}

bool dvrDesktopSession::waitForLog(const std::string& text) const {
    return eventually([&] { return log().find(text) != std::string::npos; });
}

// The signal is sent only for a positive pid, because kill with 0 or a negative pid would signal a
// whole process group.
int dvrDesktopSession::terminate() {
    if (process_->pid() > 0)
        ::kill(process_->pid(), SIGTERM);
    return process_->waitForEnd(std::chrono::minutes(1));
}
