#pragma once

#include <string>
#include <string_view>

// Routes FFmpeg's messages into the recorder's log instead of standard error. Texts registered as
// secrets (passwords, in plain and in URL form) are masked in every routed line, so a URL that an
// FFmpeg library prints never shows a password. Errors and warnings appear in verbose logging
// only: a damaged stream makes them by the frame, and the stream's user logs its own failures.
class dvrFfmpegLog {
public:
    static constexpr const char* mask = "****";
    // Longest FFmpeg line passed on; a longer one is cut.
    static constexpr std::size_t maximumLineLength = 1000;

    // Installs the routing once for the process; later calls do nothing.
    static void install();
    // Each added secret is masked until it is removed as often as it was added.
    static void addSecret(const std::string& secret);
    static void removeSecret(const std::string& secret);
    // The text with every registered secret replaced by the mask.
    static std::string masked(std::string_view text);
};
