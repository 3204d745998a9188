/*
 * Builds the query listing each distinct recorded second of [from, to] from Datum, ascending.
 */
#include "playback/dvrDBQuery_seconds.h"

dvrDBQuery_seconds::dvrDBQuery_seconds(std::int64_t from, std::int64_t to) : dvrDBQuery_recordings(from, to) {}

void dvrDBQuery_seconds::buildSql(std::string& text, std::vector<dvrDBValue>& values) const {
    text = "SELECT DISTINCT time AS second FROM Datum WHERE time >= ? AND time <= ?";
    values = {from(), to()};
    appendCameraFilter(text, values);
    // ORDER BY goes after whatever appendCameraFilter adds, so the filter stays part of the WHERE
    // conditions.
    text += " ORDER BY time";
}
