/*
 * Owns both ends of a pipe. Tests write text into the writer and hand the reader to the code under
 * test, then close the writer to give it end of file.
 */
#include "tests/support/core/dvrInputPipe.h"

#include <stdexcept>
#include <unistd.h>

dvrInputPipe::dvrInputPipe() {
    if (pipe(ends_) != 0)
        throw std::runtime_error("pipe");
}

dvrInputPipe::~dvrInputPipe() {
    closeWriter();
    close(ends_[0]);
}

void dvrInputPipe::write(const std::string& text) {
    std::size_t done = 0;
    // Loops over short writes; any failed write throws.
    while (done < text.size()) {
        ssize_t n = ::write(ends_[1], text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("write");
        done += static_cast<std::size_t>(n);
    }
}

void dvrInputPipe::closeWriter() {
    if (ends_[1] >= 0)
        close(ends_[1]);
    // Setting the end to -1 makes a second close, including the destructor's, do nothing.
    ends_[1] = -1;
}
