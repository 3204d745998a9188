#pragma once

#include <string>
#include <string_view>

class dvrConsole;

// What "help" tells an operator at the terminal: the words the console takes, with their
// arguments and what they do, or that of one word.
class dvrConsoleHelp {
public:
    // Every word of the console that has a handler, one line each; or the line of topic.
    // False when topic names no word.
    static bool describe(const dvrConsole& console, std::string_view topic, std::string& text);
    // "help" at the terminal: answers what describe gives, or that the topic is no word.
    static int answer(const dvrConsole& console, std::string_view topic);
};
