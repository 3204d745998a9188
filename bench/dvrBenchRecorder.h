#pragma once

#include <string>

#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "devices/dvrPortTable.h"
#include "engine/dvrCore.h"

// The process-wide objects a benchmark of the recorder's command path needs, made as the headless
// program makes them: console, global settings with their defaults, port table and core engine.
class dvrBenchRecorder {
public:
    dvrBenchRecorder() {
        console_ = dvrConsole::create();
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        dvrPortTable::create();
        core_ = dvrCore::create();
        core_->registerCommands(*console_);
    }
    ~dvrBenchRecorder() {
        dvrCore::destroy();
        dvrPortTable::destroy();
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
    }
    dvrBenchRecorder(const dvrBenchRecorder&) = delete;
    dvrBenchRecorder& operator=(const dvrBenchRecorder&) = delete;

    dvrConsole& console() { return *console_; }
    dvrCore& core() { return *core_; }
    int run(const std::string& line) { return console_->run(line); }

private:
    dvrConsole* console_ = nullptr;
    dvrCore* core_ = nullptr;
};
