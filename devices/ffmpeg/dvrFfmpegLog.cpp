/*
 * Collects FFmpeg's log pieces per thread into whole lines, masks the registered secrets in each
 * line and passes it on to verbose logging. The secret table is shared by all threads under one
 * mutex.
 */
#include "devices/ffmpeg/dvrFfmpegLog.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "core/log/dvrLog.h"

namespace {

std::mutex secretsLock;
// Secret and how often it was added; longest first, so a secret inside another is masked after it.
std::map<std::string, int, std::greater<>> secrets;

// FFmpeg sends one line in several calls; each thread gathers its own until the line ends.
thread_local std::string pendingLine;
thread_local int pendingPrefix = 1;

void route(void* context, int level, const char* format, va_list arguments) {
    bool verbose = dvrLog::isVerbose();
    if (!verbose || level > AV_LOG_VERBOSE)
        return;
    char piece[dvrFfmpegLog::maximumLineLength + 1];
    // pendingPrefix carries, from one call to the next, whether the next piece starts a new line,
    // so FFmpeg's context prefix is written only at line starts.
    av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &pendingPrefix);
    if (pendingLine.size() < dvrFfmpegLog::maximumLineLength)
        pendingLine.append(piece, std::min(std::char_traits<char>::length(piece),
                                           dvrFfmpegLog::maximumLineLength - pendingLine.size()));
    // A line is masked only once it is whole, so a secret split across pieces is still caught; a
    // line that reaches the 1000-character cap is ended with a newline and sent.
    if (pendingLine.empty() || pendingLine.back() != '\n') {
        if (pendingLine.size() < dvrFfmpegLog::maximumLineLength)
            return;
        pendingLine.push_back('\n');
    }
    std::string line = dvrFfmpegLog::masked(pendingLine);
    pendingLine.clear();
    logVerbose("[FFMPEG] %s", line.c_str());
}

} // namespace

void dvrFfmpegLog::install() {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(route); });
}

void dvrFfmpegLog::addSecret(const std::string& secret) {
    // An empty secret would match at every position, so it is never counted.
    if (secret.empty())
        return;
    std::lock_guard<std::mutex> guard(secretsLock);
    ++secrets[secret];
}

void dvrFfmpegLog::removeSecret(const std::string& secret) {
    std::lock_guard<std::mutex> guard(secretsLock);
    auto entry = secrets.find(secret);
    if (entry != secrets.end() && --entry->second <= 0)
        secrets.erase(entry);
}

std::string dvrFfmpegLog::masked(std::string_view text) {
    std::string result(text);
    std::lock_guard<std::mutex> guard(secretsLock);
    for (const auto& [secret, count] : secrets) {
        (void)count;
        // The search resumes after the inserted mask: secret "ab" in "xabab" gives "x********".
        for (std::size_t at = result.find(secret); at != std::string::npos;
             at = result.find(secret, at + std::char_traits<char>::length(mask))) {
            result.replace(at, secret.size(), mask);
        }
    }
    return result;
}
