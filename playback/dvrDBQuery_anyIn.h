#pragma once

#include "storage/dvrDBQuery_recordings.h"

// Whether the camera set (every camera when empty) recorded anything in [from, to], both ends
// included: one time or none.
class dvrDBQuery_anyIn : public dvrDBQuery_recordings {
public:
    dvrDBQuery_anyIn(std::int64_t from, std::int64_t to);
    void buildSql(std::string& text, std::vector<dvrDBValue>& values) const override;
};
