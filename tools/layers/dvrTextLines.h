/*
 * Hands out each line of a text as a view into it, counted from 1. A "\r" before the newline stays
 * in the line. An empty text yields no lines, and a final newline adds no empty last line.
 */
#pragma once

#include <cstddef>
#include <string_view>

// The lines of a text, numbered from 1, without their line ends.
class dvrTextLines {
public:
    explicit dvrTextLines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (position_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(position_, end - position_);
        position_ = end + 1;
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
};
