/*
 * Holds a fixed statement, cut to maximumTextLength characters, and hands copies of it and its
 * values to every build.
 */
#include "storage/dvrDBQuery_sql.h"

dvrDBQuery_sql::dvrDBQuery_sql(std::string text, std::vector<dvrDBValue> values)
    : text_(std::move(text)), values_(std::move(values)) {
    if (text_.size() > maximumTextLength)
        text_.resize(maximumTextLength);
}

void dvrDBQuery_sql::buildSql(std::string& text, std::vector<dvrDBValue>& values) const {
    text = text_;
    values = values_;
}
