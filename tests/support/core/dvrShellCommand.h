#pragma once

#include <string>
#include <utility>

// Runs a shell command line (standard error joined to standard output) and returns its exit
// status (-1 when it did not exit) and its first MiB of output.
std::pair<int, std::string> runShellCommand(const std::string& command);

// Whether a program of that name is on the PATH.
bool hasProgram(const std::string& name);
