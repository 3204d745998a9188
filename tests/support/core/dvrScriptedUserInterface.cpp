/*
 * Stands in for the user. Each dialog call records what it would show in events, except questions,
 * which go to questions. Replies come from the front of the matching queue, and an empty queue
 * falls back to the safe answer, no file, or the suggested items. Titles are recorded only for
 * file and item choices.
 */
#include "tests/support/core/dvrScriptedUserInterface.h"

void dvrScriptedUserInterface::showMessage(const std::string&, const std::string& text, Icon icon) {
    // Any icon other than warning and error is recorded as information.
    events.push_back(std::string("message ") +
                     (icon == Icon::warning ? "warning "
                      : icon == Icon::error ? "error "
                                            : "information ") +
                     text);
}

dvrUserInterface::Answer dvrScriptedUserInterface::ask(const std::string&, const std::string& question,
                                                       Buttons buttons, Answer safeAnswer) {
    // The question is recorded even when the reply falls back to the safe answer.
    questions.push_back({question, buttons, safeAnswer});
    if (answers.empty())
        return safeAnswer;
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<dvrUserInterface::ChosenFile>
dvrScriptedUserInterface::chooseFile(const std::string& title, const std::string& wildcard, bool forSaving) {
    events.push_back("file " + title + " " + wildcard + (forSaving ? " save" : " open"));
    // An empty queue returns no file, as does a queued nullopt for one call.
    if (files.empty())
        return std::nullopt;
    auto file = files.front();
    files.pop_front();
    return file;
}

std::vector<int> dvrScriptedUserInterface::chooseItems(const std::string& title, const std::vector<std::string>& items,
                                                       const std::vector<int>& suggested) {
    std::string list;
    // Example: items "a", "b", "c" are recorded as "a|b|c".
    for (const std::string& item : items)
        list += (list.empty() ? "" : "|") + item;
    events.push_back("choose " + title + " " + list);
    // Queued indices are returned as they are, without checking them against items.
    if (choices.empty())
        return suggested;
    std::vector<int> chosen = choices.front();
    choices.pop_front();
    return chosen;
}

void dvrScriptedUserInterface::beginProgress(const std::string&, const std::string& text) {
    events.push_back("progress " + text);
}

void dvrScriptedUserInterface::updateProgress(int percent) {
    events.push_back("progress " + std::to_string(percent));
}

void dvrScriptedUserInterface::endProgress() {
    events.push_back("progress end");
}
