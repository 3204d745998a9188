/*
 * Installs itself as the log target on construction and removes itself on destruction. write
 * appends each message under the mutex, and the readers scan a copy taken by messages().
 */
#include "tests/support/core/dvrCapturedLog.h"

dvrCapturedLog::dvrCapturedLog() { dvrLog::setTarget(this); }

dvrCapturedLog::~dvrCapturedLog() { dvrLog::setTarget(nullptr); }

void dvrCapturedLog::write(dvrLogSeverity, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(text);
}

std::vector<std::string> dvrCapturedLog::messages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
}

std::string dvrCapturedLog::all() const {
    std::string text;
    // Messages are joined without separators, so contains can match text that spans two messages.
    for (const std::string& message : messages())
        text += message;
    return text;
}

bool dvrCapturedLog::contains(const std::string& text) const { return all().find(text) != std::string::npos; }

// Counts messages, not occurrences: a message holding the text twice adds 1.
std::size_t dvrCapturedLog::count(const std::string& text) const {
    std::size_t found = 0;
    for (const std::string& message : messages())
        found += message.find(text) != std::string::npos ? 1 : 0;
    return found;
}

void dvrCapturedLog::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
}
