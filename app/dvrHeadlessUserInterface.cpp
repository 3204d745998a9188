/*
 * Answers dialog requests without windows. Each request writes its text to the log, and tell
 * writes it as one line "title: text" to the error descriptor. Questions return the caller's safe
 * answer, item lists return the suggested indexes that are in range, and file choices return no
 * file. Progress shows only its start text and the texts of its steps.
 */
#include "app/dvrHeadlessUserInterface.h"

#include "core/application/dvrWholeWrite.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {
// Gives the English word that ask translates. Cancel and any value outside the enumeration both
// give "Cancel".
const char* answerWord(dvrUserInterface::Answer answer) {
    switch (answer) {
    case dvrUserInterface::Answer::ok:
        return "OK";
    case dvrUserInterface::Answer::yes:
        return "Yes";
    case dvrUserInterface::Answer::no:
        return "No";
    case dvrUserInterface::Answer::cancel:
        break;
    }
    return "Cancel";
}
} // namespace

dvrHeadlessUserInterface::dvrHeadlessUserInterface(int errorDescriptor) : errorDescriptor_(errorDescriptor) {}

void dvrHeadlessUserInterface::tell(const std::string& title, const std::string& text) {
    std::string line = title + ": " + text;
    // The newline is added only when the text lacks one, so a text already ending in '\n' still
    // makes a single line.
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    dvrWholeWrite::write(errorDescriptor_, line);
}

void dvrHeadlessUserInterface::showMessage(const std::string& title, const std::string& text, Icon icon) {
    // The texts are data here: they are inserted, never used as formats.
    if (icon == Icon::error)
        logError("%s", text.c_str());
    else if (icon == Icon::warning)
        logWarning("%s", text.c_str());
    else
        logMessage("%s", text.c_str());
    tell(title, text);
}

dvrUserInterface::Answer dvrHeadlessUserInterface::ask(const std::string& title, const std::string& question,
                                                       Buttons, Answer safeAnswer) {
    // A question becomes one log line, however many lines its dialog would show.
    std::string text = dvrText::singleLine(question) + " [" + dvrTranslation::translate(answerWord(safeAnswer)) + "]";
    logMessage("%s", text.c_str());
    tell(title, text);
    // The safe answer is returned whatever buttons were asked for, and it is the word shown in
    // brackets.
    return safeAnswer;
}

std::vector<int> dvrHeadlessUserInterface::chooseItems(const std::string& title, const std::vector<std::string>& items,
                                                        const std::vector<int>& suggested) {
    std::vector<int> chosen;
    std::string text;
    // Out-of-range indexes are dropped from both the result and the shown text, and duplicates are
    // kept. For example, items {"A","B"} with suggested {1,5,0} return {1,0} and show "[B, A]".
    for (int index : suggested) {
        if (index < 0 || index >= static_cast<int>(items.size()))
            continue;
        chosen.push_back(index);
        text += (text.empty() ? "" : ", ") + dvrText::singleLine(items[static_cast<std::size_t>(index)]);
    }
    // An empty or entirely out-of-range suggestion still logs and tells "[]" and returns no items.
    text = "[" + text + "]";
    logMessage("%s: %s", title.c_str(), text.c_str());
    tell(title, text);
    return chosen;
}

std::optional<dvrUserInterface::ChosenFile> dvrHeadlessUserInterface::chooseFile(const std::string& title,
                                                                                 const std::string&, bool) {
    std::string text = dvrTranslation::translate("[Cancel]");
    logMessage("%s: %s", title.c_str(), text.c_str());
    tell(title, text);
    return std::nullopt;
}

void dvrHeadlessUserInterface::beginProgress(const std::string& title, const std::string& text) {
    logMessage("%s", text.c_str());
    tell(title, text);
}

// Percent-only updates and the end of progress leave no trace.
void dvrHeadlessUserInterface::updateProgress(int) {}

// Start-up and shut-down steps are kept in the log, where an operator looks for them.
void dvrHeadlessUserInterface::updateProgress(int, const std::string& text) {
    if (!text.empty())
        logMessage("%s", text.c_str());
}

void dvrHeadlessUserInterface::endProgress() {}
