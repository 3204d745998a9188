/*
 * Runs command lines through popen with standard error merged into the captured output, and looks
 * for programs with the shell's command -v.
 */
#include "tests/support/core/dvrShellCommand.h"

#include <cstdio>
#include <sys/wait.h>

std::pair<int, std::string> runShellCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, ""};
    char buffer[4096];
    std::size_t count;
    // The pipe is drained to its end even past the cap, so the command never stalls on a full
    // pipe; whole chunks are kept while output is under 1 MiB, so it can end up to one buffer
    // beyond.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output.size() < (1u << 20))
            output.append(buffer, count);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool hasProgram(const std::string& name) {
    return runShellCommand("command -v '" + name + "' > /dev/null").first == 0;
}
