#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Splits what arrives on a descriptor (standard input) into command lines. Lines longer than the
// limit are refused whole; a last line without newline counts when the input ends.
class dvrInputLines {
public:
    static constexpr std::size_t maximumLineLength = 8192;
    using LineSink = std::function<void(std::string line)>;

    explicit dvrInputLines(int descriptor) : descriptor_(descriptor) {}

    // The descriptor to wait on; -1 once the input has ended.
    int descriptor() const { return open_ ? descriptor_ : -1; }
    bool isOpen() const { return open_; }
    // Reads what is there (one read) and hands every complete, non-empty line to sink, without a
    // trailing carriage return. stopAfterLine is asked after each line: true leaves the rest of
    // the read unhandled (the recorder is quitting).
    void readAvailable(const LineSink& sink, const std::function<bool()>& stopAfterLine = {});
    // Whether input is waiting now, without blocking.
    bool hasInput() const;

private:
    void finishLine(const LineSink& sink);

    int descriptor_;
    bool open_ = true;
    std::string pending_;
    bool discardingLongLine_ = false;
};
