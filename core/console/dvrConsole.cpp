/*
 * Holds the process-wide command table and runs lines against it. A line is parsed, its word is
 * looked up case-insensitively, its argument count is checked against the table minimum, and its
 * handler is called. Lines arrive typed by an operator through runTyped, as text blocks, from
 * script files searched for in the working and settings directories, or posted by other threads
 * into a bounded queue that "Refresh" drains. Scripts, texts and queued commands run under
 * Silence, so only a typed line's own handlers can answer. The table, the queue and the directory
 * each have their own lock.
 */
#include "core/console/dvrConsole.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/dvrConfigurationWriter.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingLines.h"
#include "core/text/dvrText.h"

namespace {

// create stores a new console only when none is stored. destroy takes the pointer out before
// deleting the console, so instance() returns null afterwards.
std::atomic<dvrConsole*> theConsole{nullptr};

// Serialises multi-line texts, so two of them never interleave their lines.
std::recursive_mutex scriptLock;

// Counts the nesting of runScriptFile on this thread. A "run" line inside a script enters
// runScriptFile again through the Run handler and raises the count.
thread_local int scriptDepth = 0;

// Where answers of the typed line that runs on this thread go; null for every other command.
thread_local const dvrConsole::AnswerSink* answerSink = nullptr;

// Silences answers for a while: scripts, queued commands and texts never talk to the operator.
class Silence {
public:
    // The current sink is saved and cleared, and the destructor puts it back, so nested silences
    // unwind like a stack.
    Silence() : saved_(answerSink) { answerSink = nullptr; }
    ~Silence() { answerSink = saved_; }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    const dvrConsole::AnswerSink* saved_;
};

// Drops every trailing newline, not just one: "a\n\n" becomes "a".
std::string withoutNewline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

struct TableRow {
    const char* word;
    int minimumArguments;
};

// Lists the built-in words with the fewest arguments each accepts. The constructor copies them
// into table_ without handlers, and such a word fails when dispatched until a handler is set.
const TableRow commandTable[] = {
    {"Run", 1},         {"OpenWindow", 1},    {"CloseWindow", 1},  {"ReOpenWindow", 1}, {"EnlargeWindow", 2},
    {"DeEnlargeWindow", 1}, {"Language", 1},  {"Help", 1},         {"Beep", 0},         {"Quit", 0},
    {"AddCard", 2},     {"DelCard", 1},       {"DelCards", 0},     {"AddCamera", 3},    {"DelCamera", 1},
    {"DelCameras", 0},  {"AddUser", 2},       {"DelUser", 1},      {"DelUsers", 0},     {"Dome", 2},
    {"Start", 0},       {"Stop", 0},          {"SaveSettings", 1}, {"Set", 5},          {"Get", 3},
    {"Refresh", 0},     {"Logout", 0},        {"AddRule", 1},      {"AddRuleNode", 1},
};

void reportRefused(const dvrCommand& command) { logMessage("[CORE] %s\n", command.problem().c_str()); }

// Reads one line, keeping its newline; returns false at end of file. A line with more than limit
// characters before its newline is consumed whole and flagged, so it is never run in pieces.
bool readScriptLine(std::FILE* file, std::string& line, std::size_t limit, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c = 0;
    bool readAny = false;
    // Example with limit 1022: a 2000-character line keeps its first 1022 characters, reads on to
    // the newline and sets tooLong. A last line without a newline still counts because readAny is
    // true. Only a read that finds nothing at end of file returns false.
    while ((c = std::fgetc(file)) != EOF) {
        readAny = true;
        if (c == '\n') {
            line.push_back('\n');
            return true;
        }
        if (line.size() < limit)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    return readAny;
}

} // namespace

dvrConsole* dvrConsole::instance() { return theConsole.load(); }

dvrConsole* dvrConsole::create() {
    if (!theConsole.load())
        theConsole.store(new dvrConsole());
    return theConsole.load();
}

void dvrConsole::destroy() { delete theConsole.exchange(nullptr); }

dvrConsole::dvrConsole() {
    for (const TableRow& row : commandTable)
        table_.push_back(Entry{row.word, row.minimumArguments, nullptr});
    // "Run" enters runScript, so scripts can run other scripts up to maximumScriptDepth.
    setHandler("Run", [this](const dvrCommand& command) { return runScript(command.argument(0)); });
    setHandler("SaveSettings",
               [](const dvrCommand& command) { return dvrConfigurationWriter::save(command.argument(0)) ? 1 : 0; });
    setHandler("Set", [](const dvrCommand& command) { return dvrSettingLines::route(command); });
    // Get's lines reach the typing operator through answer, without trailing newlines. Under
    // Silence they are dropped.
    setHandler("Get", [](const dvrCommand& command) {
        std::string lines;
        int result = dvrSettingLines::get(command, lines);
        if (result)
            answer(withoutNewline(std::move(lines)));
        return result;
    });
    // Until the core engine takes over "Refresh", a refresh pass only drains the queue.
    setHandler("Refresh", [this](const dvrCommand&) {
        drainQueue();
        return 1;
    });
}

bool dvrConsole::setHandler(std::string_view word, Handler handler) {
    std::unique_lock<std::shared_mutex> guard(tableLock_);
    for (Entry& entry : table_) {
        if (dvrText::equalsIgnoringCase(entry.word, word)) {
            // An empty Handler is stored as null, which dispatch treats as a failing word.
            entry.handler = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
            return true;
        }
    }
    return false;
}

void dvrConsole::addCommand(std::string_view word, int minimumArguments, Handler handler) {
    std::unique_lock<std::shared_mutex> guard(tableLock_);
    // The handler is made before the search, so a new word and a known word receive the same
    // shared handler.
    auto shared = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    for (Entry& entry : table_) {
        if (dvrText::equalsIgnoringCase(entry.word, word)) {
            entry.minimumArguments = minimumArguments;
            entry.handler = shared;
            return;
        }
    }
    // New words go after the built-in rows, and words() lists them in that order.
    table_.push_back(Entry{std::string(word), minimumArguments, shared});
}

int dvrConsole::dispatch(const dvrCommand& command) {
    int result = 0;
    dispatchWithOutcome(command, result);
    return result;
}

dvrConsole::Outcome dvrConsole::dispatchWithOutcome(const dvrCommand& command, int& result) {
    // result is reset first so that every early return reports 0.
    result = 0;
    if (!command.isValid()) {
        reportRefused(command);
        return Outcome::refused;
    }
    // A blank line, or one that starts with a space, parses to an empty word and is skipped
    // quietly.
    if (command.word().empty())
        return Outcome::empty;
    std::shared_ptr<const Handler> handler;
    int minimumArguments = 0;
    {
        std::shared_lock<std::shared_mutex> guard(tableLock_);
        auto entry = std::find_if(table_.begin(), table_.end(),
                                  [&](const Entry& e) { return dvrText::equalsIgnoringCase(e.word, command.word()); });
        if (entry == table_.end())
            return Outcome::unknown;
        // The handler is copied out and called after the shared lock is released. A handler may
        // therefore call setHandler or addCommand, which take the lock exclusively, without
        // blocking itself. A replacement also cannot destroy the handler while it runs.
        handler = entry->handler;
        minimumArguments = entry->minimumArguments;
    }
    // Example: "AddCamera board1 0" has 2 arguments against a minimum of 3, so it is refused here
    // and its handler is never called.
    if (command.argumentCount() < minimumArguments) {
        // The word is inserted as data, never used as a format.
        std::string text = dvrTranslatedMessage::compose("%s: not enough parameters.\n", "%s",
                                                         {dvrText::singleLine(command.word())});
        logMessage("%s", text.c_str());
        return Outcome::tooFewArguments;
    }
    // A word nobody owns in this program (a window word without windows) fails.
    result = handler ? (*handler)(command) : 0;
    return result ? Outcome::done : Outcome::failed;
}

int dvrConsole::run(std::string_view line) { return dispatch(dvrCommand::parse(line)); }

int dvrConsole::runTyped(std::string_view line, const AnswerSink& sink) {
    dvrCommand command = dvrCommand::parse(line);
    // The previous sink is saved and put back rather than cleared, so a nested typed line leaves
    // the outer sink in place.
    const AnswerSink* saved = answerSink;
    answerSink = &sink;
    int result = 0;
    Outcome outcome = dispatchWithOutcome(command, result);
    answerSink = saved;
    const std::string word = dvrText::singleLine(command.word());
    // The outcome messages go straight to sink after the saved sink is restored. A refused line
    // has also been logged by dispatchWithOutcome.
    switch (outcome) {
    case Outcome::done:
    case Outcome::empty:
        break;
    case Outcome::refused:
        sink(command.problem());
        break;
    case Outcome::unknown:
        sink(dvrTranslatedMessage::compose("Unknown command `%s'.", "%s", {word}));
        break;
    case Outcome::tooFewArguments:
        sink(withoutNewline(dvrTranslatedMessage::compose("%s: not enough parameters.\n", "%s", {word})));
        break;
    case Outcome::failed:
        sink(dvrTranslatedMessage::compose("Command `%s' failed.", "%s", {word}));
        break;
    }
    return result;
}

void dvrConsole::answer(std::string_view text) {
    // Both the pointer and the function it points to are checked, so having no sink and having an
    // empty function both drop the text.
    if (answerSink && *answerSink)
        (*answerSink)(text);
}

std::vector<std::string> dvrConsole::words() const {
    std::shared_lock<std::shared_mutex> guard(tableLock_);
    std::vector<std::string> list;
    for (const Entry& entry : table_)
        if (entry.handler)
            list.push_back(entry.word);
    return list;
}

void dvrConsole::runText(std::string_view text) {
    // The lock is recursive, so a handler that runs text on the same thread does not deadlock.
    // Other threads wait until the whole text has run.
    std::lock_guard<std::recursive_mutex> guard(scriptLock);
    Silence silence;
    std::size_t start = 0;
    // Example: "stop\r\n\nstart" runs "stop" and "start", with the "\r" stripped and the empty
    // middle piece skipped. A final piece without a newline is run as well.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (!piece.empty())
            run(piece);
        start = end + 1;
    }
}

bool dvrConsole::post(std::string_view line) {
    // The line is parsed and checked now, so an overlong line is logged at post time and never
    // takes a place in the queue.
    dvrCommand command = dvrCommand::parse(line);
    if (!command.isValid()) {
        reportRefused(command);
        return false;
    }
    std::lock_guard<std::mutex> guard(queueLock_);
    if (queue_.size() >= maximumQueuedCommands) {
        logWarning("[CORE] Command queue full, `%s' dropped.\n", dvrText::singleLine(command.word()).c_str());
        return false;
    }
    queue_.push_back(std::move(command));
    return true;
}

void dvrConsole::drainQueue() {
    Silence silence;
    // The count is noted first, so commands posted while draining wait for the next refresh
    // instead of prolonging this one. That includes commands posted by the drained commands
    // themselves.
    std::size_t noted = queuedCount();
    for (std::size_t executed = 0; executed < noted; ++executed) {
        dvrCommand command;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty())
                return;
            // Each command is taken under the lock but dispatched outside it, so a handler can
            // post without deadlocking on queueLock_.
            command = std::move(queue_.front());
            queue_.pop_front();
        }
        dispatch(command);
    }
}

std::size_t dvrConsole::queuedCount() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queue_.size();
}

int dvrConsole::runScript(const std::string& name) {
    std::string directory = settingsDirectory();
    // Example: name "night" with directory "conf" tries "night", "night.mrd", "conf/night" and
    // "conf/night.mrd" in that order. The first one that opens and passes the checks runs, and no
    // later candidate is tried.
    std::vector<std::string> candidates = {name, name + ".mrd"};
    if (!directory.empty()) {
        candidates.push_back(directory + "/" + name);
        candidates.push_back(directory + "/" + name + ".mrd");
    }
    std::vector<std::string> refusals;
    for (const std::string& path : candidates) {
        // Opened without waiting, so a FIFO without a writer cannot hold the caller.
        int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat status {};
        std::string problem;
        // fstat looks at the descriptor already opened, so the checks apply to the very file that
        // would be read. The size check refuses anything over maximumScriptSize (16 MiB) before
        // any reading.
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            problem = "is not a regular file";
        else if (static_cast<std::uintmax_t>(status.st_size) > maximumScriptSize)
            problem = "is larger than " + std::to_string(maximumScriptSize >> 20) + " MiB";
        // On success the FILE owns the descriptor, so the fclose below closes it. On refusal the
        // descriptor is closed directly.
        std::FILE* file = problem.empty() ? ::fdopen(descriptor, "r") : nullptr;
        if (!file) {
            ::close(descriptor);
            refusals.push_back("[CORE] Script `" + dvrText::singleLine(path) + "' " +
                               (problem.empty() ? std::string("cannot be read") : problem) + ", not run.\n");
            continue;
        }
        int result = runScriptFile(file, path);
        std::fclose(file);
        return result;
    }
    // Said only when nothing was run: a directory beside the script of that name is no problem.
    for (const std::string& refusal : refusals)
        logError("%s", refusal.c_str());
    return 0;
}

int dvrConsole::runScriptFile(std::FILE* file, const std::string& path) {
    // Past maximumScriptDepth (16) the script is refused and returns 0, which ends a script that
    // keeps running itself.
    if (scriptDepth >= maximumScriptDepth) {
        logError("[CORE] Script `%s' is nested too deeply, not run.\n", dvrText::singleLine(path).c_str());
        return 0;
    }
    ++scriptDepth;
    Silence silence;
    std::string line;
    bool tooLong = false;
    int lineNumber = 0;
    // Each line goes through run, so a line that fails does not stop the rest of the script.
    while (readScriptLine(file, line, maximumScriptLineLength, tooLong)) {
        ++lineNumber;
        // A file that grows while it runs stops at the same bound as one that is too large.
        if (static_cast<std::uintmax_t>(std::ftell(file)) > maximumScriptSize) {
            logError("[CORE] Script `%s' is larger than %zu MiB, stopped at line %d.\n",
                     dvrText::singleLine(path).c_str(), maximumScriptSize >> 20, lineNumber);
            break;
        }
        if (tooLong) {
            logError("[CORE] %s:%d: line longer than %zu characters, ignored.\n", dvrText::singleLine(path).c_str(),
                     lineNumber, maximumScriptLineLength);
            continue;
        }
        // Only a '#' in the first column marks a comment. A blank line arrives as "\n" and is
        // skipped once its newline is removed.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            run(line);
    }
    --scriptDepth;
    // The result is 1 whatever the lines returned; only a refused nesting gives 0.
    return 1;
}

void dvrConsole::setSettingsDirectory(const std::string& directory) {
    // The directory has its own lock, and settingsDirectory returns a copy, so runScript builds
    // its candidate paths from a value that cannot change under it.
    std::lock_guard<std::mutex> guard(directoryLock_);
    settingsDirectory_ = directory;
}

std::string dvrConsole::settingsDirectory() const {
    std::lock_guard<std::mutex> guard(directoryLock_);
    return settingsDirectory_;
}
