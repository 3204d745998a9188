/*
 * Runs the command lines that windows type for the user and logs them. wordsOf splits a line into
 * word spans, so that forLog can cut a password off at the start of its word.
 */
#include "ui/application/dvrUserCommand.h"

#include <vector>

#include "core/console/dvrConsole.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {

struct Word {
    std::size_t start;
    std::size_t end;
};

// Words are byte offsets into the line, and only the space character separates them, so a tab
// stays inside a word. A line of spaces gives no words.
std::vector<Word> wordsOf(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        words.push_back({start, i});
    }
    return words;
}

bool is(std::string_view line, const Word& word, std::string_view expected) {
    return dvrText::equalsIgnoringCase(line.substr(word.start, word.end - word.start), expected);
}

} // namespace

std::string dvrUserCommand::forLog(std::string_view line) {
    std::vector<Word> words = wordsOf(line);
    // The password runs to the end of the line: "AddUser login password", "set user login pass
    // type value".
    std::size_t secret = 0;
    if (words.size() >= 3 && is(line, words[0], "adduser"))
        secret = 2;
    else if (words.size() >= 6 && is(line, words[0], "set") && is(line, words[1], "user") && is(line, words[3], "pass"))
        secret = 5;
    if (secret == 0)
        return std::string(line);
    // For example, "AddUser bob secret extra" becomes "AddUser bob *": the password word and every
    // word after it turn into one star.
    return std::string(line.substr(0, words[secret].start)) + "*";
}

int dvrUserCommand::run(std::string_view line) {
    if (dvrLog::isVerbose())
        logVerbose("[UI] %s\n", forLog(line).c_str());
    dvrConsole* console = dvrConsole::instance();
    // Without a console the line is still logged but is not run.
    return console ? console->run(line) : 0;
}
