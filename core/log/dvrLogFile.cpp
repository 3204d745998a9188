/*
 * Implements a log target that stamps each message with local time and a translated severity word,
 * then hands the whole line to a dvrRotatingFile. It also manages one program-wide log that it
 * installs as dvrLog's target. Each instance's lock guards its file pointer. programLogLock orders
 * target switches and deletion, so the old log leaves dvrLog before it is freed. A global size
 * setting reaches the limit through setProgramLogLimit.
 */
#include "core/log/dvrLogFile.h"

#include <algorithm>

#include "core/language/dvrTranslation.h"
#include "core/settings/dvrSettingLines.h"

namespace {

std::mutex programLogLock;
dvrLogFile* programLog = nullptr;
// Kept apart from any log, so a program log opened later starts with the latest limit.
std::atomic<std::uint64_t> programLogLimit{dvrLogFile::defaultSizeMiB * dvrLogFile::bytesPerMiB};

} // namespace

dvrLogFile::~dvrLogFile() {
    close();
}

bool dvrLogFile::open(const std::string& path) {
    // The file is opened before the lock is taken, so writers are not held up by the open. A
    // failed open leaves no file, and write then drops lines.
    auto file = std::make_unique<dvrRotatingFile>(path, limit_.load());
    bool opened = file->open();
    std::lock_guard<std::mutex> guard(lock_);
    file_ = opened ? std::move(file) : nullptr;
    return opened;
}

void dvrLogFile::close() {
    std::lock_guard<std::mutex> guard(lock_);
    file_.reset();
}

bool dvrLogFile::isOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return file_ != nullptr;
}

void dvrLogFile::setLimit(std::uint64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    limit_ = bytes;
    if (file_)
        file_->setLimit(bytes);
}

void dvrLogFile::write(dvrLogSeverity severity, const std::string& text) {
    // Time and formatting are done outside the lock; localtime_r is the reentrant form of
    // localtime.
    std::time_t now = std::time(nullptr);
    std::tm localTime{};
    localtime_r(&now, &localTime);
    std::string line = composeLine(severity, text, localTime);
    std::lock_guard<std::mutex> guard(lock_);
    if (file_)
        file_->append(line);
}

std::string dvrLogFile::composeLine(dvrLogSeverity severity, const std::string& text,
                                    const std::tm& localTime) {
    char stamp[64];
    // strftime returns 0 when the stamp does not fit; the line then starts with ": ".
    std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &localTime);
    std::string line;
    line.reserve(stampLength + text.size() + 16);
    line.append(stamp, stampLength).append(": ");
    // The prefix words go through the message catalogue; message and verbose lines get none.
    if (severity == dvrLogSeverity::error)
        line.append(dvrTranslation::translate("Error: "));
    else if (severity == dvrLogSeverity::warning)
        line.append(dvrTranslation::translate("Warning: "));
    line.append(text).append("\n");
    return line;
}

bool dvrLogFile::openProgramLog(const std::string& directory) {
    auto file = new dvrLogFile();
    file->setLimit(programLogLimit.load());
    if (!file->open(directory + "/" + fileName)) {
        delete file;
        // Reported through whatever target is still active, so the report does not go to the
        // unopened file.
        logError("%s", dvrTranslation::translate("Log file could not be opened!").c_str());
        return false;
    }
    std::lock_guard<std::mutex> guard(programLogLock);
    // The target is switched before the old log is deleted. setTarget waits on targetLock, which
    // dvrLog::write holds while writing, so no writer is still inside the old log when it is
    // deleted.
    dvrLog::setTarget(file);
    delete programLog;
    programLog = file;
    return true;
}

void dvrLogFile::closeProgramLog() {
    std::lock_guard<std::mutex> guard(programLogLock);
    if (!programLog)
        return;
    // The same order as on opening: the standard-error target is back before the log is deleted.
    dvrLog::setTarget(nullptr);
    delete programLog;
    programLog = nullptr;
}

void dvrLogFile::setProgramLogLimit(std::uint64_t bytes) {
    std::lock_guard<std::mutex> guard(programLogLock);
    programLogLimit = bytes;
    if (programLog)
        programLog->setLimit(bytes);
}

void dvrLogFile::installSettingReactions() {
    // Clamped to 1..4096 and widened before multiplying, so the int cannot overflow. For example,
    // 5000 becomes 4096 * 1048576 = 4294967296 bytes, and 0 becomes 1 MiB.
    dvrSettingLines::setGlobalReaction(sizeSettingKey, [](int mebibytes) {
        setProgramLogLimit(static_cast<std::uint64_t>(std::clamp(mebibytes, minimumSizeMiB, maximumSizeMiB)) *
                           bytesPerMiB);
    });
}

void dvrLogFile::removeSettingReactions() {
    dvrSettingLines::setGlobalReaction(sizeSettingKey, nullptr);
}
