/*
 * Finds a help page file, topic.html, under the help directory, first in the given language's
 * subdirectory and then in en_US. Topics and language names that are empty or hold '/', '\' or
 * '..' are refused, so the path stays one level inside the language folder. An empty string means
 * no page was found.
 */
#include "ui/windows/dvrHelpPath.h"

#include <sys/stat.h>

bool dvrHelpPath::isAcceptableTopic(std::string_view topic) {
    return !topic.empty() && topic.find('/') == std::string_view::npos &&
           topic.find('\\') == std::string_view::npos && topic.find("..") == std::string_view::npos;
}

std::string dvrHelpPath::find(const std::string& helpDirectory, const std::string& languageName, std::string_view topic,
                              const FileExists& exists) {
    if (!isAcceptableTopic(topic))
        return {};
    const std::string page = std::string(topic) + ".html";
    // With language "de_DE" and topic "cameras", this tries de_DE/cameras.html, then
    // en_US/cameras.html.
    for (const std::string& language : {languageName, std::string("en_US")}) {
        if (language.empty() || !isAcceptableTopic(language))
            continue;
        std::string path = helpDirectory + "/" + language + "/" + page;
        if (exists(path))
            return path;
    }
    return {};
}

std::string dvrHelpPath::find(const std::string& helpDirectory, const std::string& languageName,
                              std::string_view topic) {
    // The default check accepts only an existing regular file, not a directory.
    return find(helpDirectory, languageName, topic, [](const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    });
}
