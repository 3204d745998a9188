#pragma once

#include <functional>
#include <string>
#include <string_view>

// Where the help page of a topic is: the help directory, the language's folder, the topic and
// ".html"; else the same under "en_US". Topics come from command lines, so one that could leave
// the help directory ("/", "\" or "..") has no page.
class dvrHelpPath {
public:
    using FileExists = std::function<bool(const std::string& path)>;

    static bool isAcceptableTopic(std::string_view topic);
    // The page's path; empty when there is none (or the topic is refused).
    static std::string find(const std::string& helpDirectory, const std::string& languageName, std::string_view topic,
                            const FileExists& exists);
    // With the files on disk.
    static std::string find(const std::string& helpDirectory, const std::string& languageName, std::string_view topic);
};
