/*
 * Builds the query asking whether any Datum row has a time in [from, to]; LIMIT 1 stops at the
 * first match.
 */
#include "playback/dvrDBQuery_anyIn.h"

dvrDBQuery_anyIn::dvrDBQuery_anyIn(std::int64_t from, std::int64_t to) : dvrDBQuery_recordings(from, to) {}

void dvrDBQuery_anyIn::buildSql(std::string& text, std::vector<dvrDBValue>& values) const {
    text = "SELECT time FROM Datum WHERE time >= ? AND time <= ?";
    values = {from(), to()};
    appendCameraFilter(text, values);
    // LIMIT has to end the statement, so it goes after whatever appendCameraFilter adds.
    text += " LIMIT 1";
}
