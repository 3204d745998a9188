/*
 * Gathers bytes line by line into a request line and header lines until a blank line ends the
 * request, bounding both line length and header count. feed can be called again with later chunks.
 * Once the request is complete, the rest of the chunk is kept for the next request, and
 * wantsKeepAlive judges the Connection header against the version.
 */
#include "net/http/dvrHTTPRequestReader.h"

#include "core/text/dvrText.h"

dvrHTTPRequestReader::State dvrHTTPRequestReader::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // After tooLarge or malformed, the rest of the chunk is dropped, and later feeds add
        // nothing.
        if (state_ != State::reading) {
            // Every byte after a complete request belongs to the next one: losing any would put
            // the stream out of step. The caller bounds what it feeds at once.
            if (state_ == State::complete)
                remainder_.append(bytes.substr(i));
            break;
        }
        char c = bytes[i];
        if (c != '\n') {
            // The check comes before appending, so a line may reach maximumLineLength characters
            // plus one; takeLine refuses it if that last character is not a CR.
            if (line_.size() >= maximumLineLength + 1) // room for the CR before LF
                return state_ = State::tooLarge;
            line_ += c;
            continue;
        }
        state_ = takeLine();
    }
    return state_;
}

bool dvrHTTPRequestReader::wantsKeepAlive() const {
    if (state_ != State::complete)
        return false;
    std::string_view line(requestLine_);
    // The version is read from the line's last eight characters: "GET / HTTP/1.1" defaults to
    // keep-alive, and HTTP/1.0 defaults to close.
    bool version11 = line.size() >= 8 && line.substr(line.size() - 8) == "HTTP/1.1";
    for (const std::string& header : headerLines_) {
        std::size_t colon = header.find(':');
        if (colon == std::string::npos || !dvrText::equalsIgnoringCase(header.substr(0, colon), "connection"))
            continue;
        std::string value = dvrText::lowerCase(header.substr(colon + 1));
        // The first Connection header naming close or keep-alive decides; within one header, close
        // wins.
        if (value.find("close") != std::string::npos)
            return false;
        if (value.find("keep-alive") != std::string::npos)
            return true;
    }
    return version11;
}

dvrHTTPRequestReader::State dvrHTTPRequestReader::takeLine() {
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    if (line_.size() > maximumLineLength)
        return State::tooLarge;
    // A CR left inside the line, or a NUL anywhere in it, is malformed.
    if (line_.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
        return State::malformed;
    std::string line = std::move(line_);
    line_.clear();
    if (!haveRequestLine_) {
        if (line.empty()) {
            // Stray line ends between requests; they still count against the limit.
            if (headerLines_.size() >= maximumHeaderLines)
                return State::tooLarge;
            headerLines_.emplace_back();
            return State::reading;
        }
        // Empty entries counted for blank lines before the request line are discarded here, so the
        // header limit starts afresh.
        headerLines_.clear();
        requestLine_ = std::move(line);
        haveRequestLine_ = true;
        return State::reading;
    }
    if (line.empty())
        return State::complete;
    if (headerLines_.size() >= maximumHeaderLines)
        return State::tooLarge;
    headerLines_.push_back(std::move(line));
    return State::reading;
}
