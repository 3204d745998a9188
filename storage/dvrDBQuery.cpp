/*
 * Base statement builder that yields empty text and no values.
 */
#include "storage/dvrDBQuery.h"

void dvrDBQuery::buildSql(std::string& text, std::vector<dvrDBValue>& values) const {
    text.clear();
    values.clear();
}
