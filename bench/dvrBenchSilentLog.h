#pragma once

#include <string>

#include "core/log/dvrLog.h"

// Drops every log message for its lifetime, so a benchmark measures no log writing.
class dvrBenchSilentLog : public dvrLogTarget {
public:
    dvrBenchSilentLog() { dvrLog::setTarget(this); }
    ~dvrBenchSilentLog() override { dvrLog::setTarget(nullptr); }
    void write(dvrLogSeverity, const std::string&) override {}
};
