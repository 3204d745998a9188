/*
 * Supplies the default environment: steady-clock milliseconds, the local hour of the week for
 * schedules, and command forwarding to the console singleton. When no console exists, forwarding
 * does nothing.
 */
#include "rules/dvrRuleEnvironment.h"

#include <chrono>
#include <ctime>

#include "core/console/dvrConsole.h"

std::int64_t dvrRuleEnvironment::monotonicMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int dvrRuleEnvironment::weekSchedulePosition() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from Sunday as 0, and adding 6 modulo 7 moves Monday to 0. Tuesday at 15:00
    // gives 15 × 7 + 1 = 106.
    int monday0 = (local.tm_wday + 6) % 7;
    return local.tm_hour * 7 + monday0;
}

int dvrRuleEnvironment::runCommand(std::string_view line) {
    dvrConsole* console = dvrConsole::instance();
    // Without a console, the line is dropped and the result is 0.
    return console ? console->run(line) : 0;
}

bool dvrRuleEnvironment::postCommand(std::string_view line) {
    dvrConsole* console = dvrConsole::instance();
    return console && console->post(line);
}
