/*
 * Builds the text that "help" shows at the console. It lists every word that currently has a
 * handler, or just the one word asked for. Each line gives the word in lower case, its arguments
 * and a translated description taken from a fixed topic table. Lines are aligned in two columns,
 * and a word without a topic appears alone. answer sends the text, or an unknown-word message, to
 * the operator through dvrConsole::answer.
 */
#include "core/console/dvrConsoleHelp.h"

#include <algorithm>
#include <vector>

#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/text/dvrText.h"

namespace {

struct Topic {
    const char* word;
    const char* arguments;
    const char* description;
};

// Topics are found case-insensitively by word. A topic whose word has no handler in the console is
// never shown, and a handled word missing here is listed without a description.
const Topic topics[] = {
    {"Run", "<file>", "runs the command lines of a script file"},
    {"OpenWindow", "<window>", "opens a window"},
    {"CloseWindow", "<window>", "closes a window"},
    {"ReOpenWindow", "<window>", "opens a window again"},
    {"EnlargeWindow", "<window> <camera>", "shows one camera of a window large"},
    {"DeEnlargeWindow", "<window>", "shows every camera of a window again"},
    {"Language", "<language>", "changes the language of the texts"},
    {"Help", "[<word>]", "lists the console words, or tells what one does"},
    {"Beep", "", "sounds the bell"},
    {"Quit", "", "ends the recorder in order"},
    {"AddCard", "<kind> <name>", "adds a board (xecap, usbdio, Network, httpserver)"},
    {"DelCard", "<name>", "deletes a board and its cameras"},
    {"DelCards", "", "deletes every board and camera"},
    {"AddCamera", "<board> <input> <name>", "adds a camera on an input of a board (inputs from 0)"},
    {"DelCamera", "<name>", "deletes a camera"},
    {"DelCameras", "", "deletes every camera"},
    {"AddUser", "<login> <password>", "adds a user"},
    {"DelUser", "<login>", "deletes a user"},
    {"DelUsers", "", "deletes every user"},
    {"Dome", "<camera> <operation> ...", "steers the dome of a camera"},
    {"Start", "", "starts capture and recording"},
    {"Stop", "", "stops capture and recording"},
    {"SaveSettings", "<file>", "writes the configuration as a script"},
    {"Set", "<scope> <object> <key> <type> <value>", "changes a setting (scope global, board, camera or user)"},
    {"Get", "<scope> <object> <key>", "shows a setting as the line that sets it"},
    {"Refresh", "", "runs one refresh of boards, rules and queued commands"},
    {"Logout", "", "logs the current user out"},
    {"AddRule", "<name>", "adds an event rule"},
    {"AddRuleNode", "<rule> <type> ...", "adds a condition or action to a rule"},
    {"Status", "", "shows the boards, cameras, storage and uptime of the running recorder"},
};

const Topic* findTopic(std::string_view word) {
    auto found = std::find_if(std::begin(topics), std::end(topics),
                              [&](const Topic& topic) { return dvrText::equalsIgnoringCase(topic.word, word); });
    return found == std::end(topics) ? nullptr : found;
}

// The word in lower case with its arguments, as an operator types it.
std::string usage(std::string_view word, const Topic* topic) {
    std::string text = dvrText::lowerCase(word);
    if (topic && *topic->arguments)
        text.append(" ").append(topic->arguments);
    return text;
}

} // namespace

bool dvrConsoleHelp::describe(const dvrConsole& console, std::string_view topic, std::string& text) {
    // Only words with handlers count, so a word that is in the table but has no handler makes
    // describe return false.
    std::vector<std::string> words = console.words();
    text.clear();
    if (!topic.empty()) {
        auto known = std::find_if(words.begin(), words.end(),
                                  [&](const std::string& word) { return dvrText::equalsIgnoringCase(word, topic); });
        if (known == words.end())
            return false;
        // The single word kept is spelled as the console table spells it, not as the topic was
        // typed.
        words = {*known};
    }
    // Aligned in two columns: the word with its arguments, then what it does.
    std::size_t width = 0;
    for (const std::string& word : words)
        width = std::max(width, usage(word, findTopic(word)).size());
    for (const std::string& word : words) {
        const Topic* described = findTopic(word);
        std::string shown = usage(word, described);
        // A word without a topic is neither padded nor described, so its line carries no trailing
        // spaces.
        if (described) {
            shown.resize(width, ' ');
            shown.append("  ").append(dvrTranslation::translate(described->description));
        }
        if (!text.empty())
            text.append("\n");
        // A full list indents each line by two spaces, while a single word is shown without an
        // indent.
        text.append(words.size() > 1 ? "  " : "").append(shown);
    }
    return true;
}

int dvrConsoleHelp::answer(const dvrConsole& console, std::string_view topic) {
    std::string text;
    if (!describe(console, topic, text))
        text = dvrTranslatedMessage::compose("Unknown command `%s'.", "%s", {dvrText::singleLine(topic)});
    dvrConsole::answer(text);
    // Returns 1 even for an unknown topic, so the console does not add its own "failed" message to
    // the answer.
    return 1;
}
