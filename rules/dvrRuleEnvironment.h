#pragma once

#include <cstdint>
#include <string_view>

class dvrBoard;
class dvrCamera;

// What rules look at and act on besides other rules: the clocks, the boards and cameras their
// nodes name, and the console their actions go to. The base has the real clocks and the console
// but finds no board or camera; the engine finds them in the core, tests put in their own.
class dvrRuleEnvironment {
public:
    virtual ~dvrRuleEnvironment() = default;

    // Milliseconds of the monotonic clock: holds and waits must not jump with the wall clock.
    virtual std::int64_t monotonicMilliseconds() const;
    // The hour of the week in local time as schedules count it: hour × 7 + day, Monday 0.
    virtual int weekSchedulePosition() const;
    // The board named exactly (case-insensitively), else the first whose name contains the text.
    virtual dvrBoard* findBoard(std::string_view) const { return nullptr; }
    virtual dvrCamera* findCamera(std::string_view) const { return nullptr; }
    // The board or camera a node's text names. An empty text names none: every name contains it,
    // so a lookup by part of a name would hand out the first one.
    dvrBoard* boardNamed(std::string_view name) const { return name.empty() ? nullptr : findBoard(name); }
    dvrCamera* cameraNamed(std::string_view name) const { return name.empty() ? nullptr : findCamera(name); }
    // Runs a command line at once on the calling thread.
    virtual int runCommand(std::string_view line);
    // Queues a command line for the next refresh on the main thread.
    virtual bool postCommand(std::string_view line);
};
