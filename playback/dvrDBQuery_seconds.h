#pragma once

#include "storage/dvrDBQuery_recordings.h"

// The recorded seconds of [from, to] (both ends included) of the camera set, each once and in
// order: one row per second however many frames it holds.
class dvrDBQuery_seconds : public dvrDBQuery_recordings {
public:
    static constexpr const char* column = "second";

    dvrDBQuery_seconds(std::int64_t from, std::int64_t to);
    void buildSql(std::string& text, std::vector<dvrDBValue>& values) const override;
};
