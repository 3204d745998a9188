#pragma once

class dvrConsole;
class dvrCore;

// The rule set's part of start-up and shut-down: made before the console, given its commands and
// the core's refresh once those exist, and taken down last but one.
class dvrRuleStartUp {
public:
    static void createRuleSet();
    static void connect(dvrConsole& console, dvrCore& core);
    static void destroyRuleSet();
};
