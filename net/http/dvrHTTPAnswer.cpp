#include "net/http/dvrHTTPAnswer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "net/http/dvrHTTPTrace.h"
#include "net/transport/dvrNetwork.h"

namespace {
// One piece of a file, read into the sender's stack: a waiting answer holds no file buffer.
constexpr std::size_t filePieceSize = 16384;

// Sends bytes from sent on; false when the connection failed. sent moves on by what went.
bool sendFrom(dvrNetwork& connection, const std::uint8_t* bytes, std::size_t size, std::size_t& sent) {
    while (sent < size) {
        int taken = connection.sendAvailable(bytes + sent, size - sent);
        if (taken < 0)
            return false;
        if (taken == 0)
            return true;
        sent += static_cast<std::size_t>(taken);
    }
    return true;
}
} // namespace

dvrHTTPAnswer dvrHTTPAnswer::text(std::string whole) {
    dvrHTTPAnswer answer;
    answer.head_ = std::move(whole);
    return answer;
}

dvrHTTPAnswer dvrHTTPAnswer::withBytes(std::string head, Bytes body, bool keepAlive) {
    dvrHTTPAnswer answer;
    answer.head_ = std::move(head);
    answer.body_ = std::move(body);
    answer.keepAlive_ = keepAlive;
    return answer;
}

dvrHTTPAnswer dvrHTTPAnswer::withFile(std::string head, int descriptor, std::size_t size, bool keepAlive) {
    dvrHTTPAnswer answer;
    answer.head_ = std::move(head);
    answer.file_ = descriptor;
    answer.fileSize_ = size;
    answer.keepAlive_ = keepAlive;
    return answer;
}

dvrHTTPAnswer::~dvrHTTPAnswer() {
    if (file_ >= 0)
        ::close(file_);
}

dvrHTTPAnswer::dvrHTTPAnswer(dvrHTTPAnswer&& other) noexcept { *this = std::move(other); }

dvrHTTPAnswer& dvrHTTPAnswer::operator=(dvrHTTPAnswer&& other) noexcept {
    if (this == &other)
        return *this;
    if (file_ >= 0)
        ::close(file_);
    head_ = std::move(other.head_);
    headSent_ = std::exchange(other.headSent_, 0);
    body_ = std::move(other.body_);
    bodySent_ = std::exchange(other.bodySent_, 0);
    file_ = std::exchange(other.file_, -1);
    fileSent_ = std::exchange(other.fileSent_, 0);
    fileSize_ = std::exchange(other.fileSize_, 0);
    keepAlive_ = std::exchange(other.keepAlive_, false);
    return *this;
}

dvrHTTPAnswer::Progress dvrHTTPAnswer::sendSome(dvrNetwork& connection) {
    if (!sendFrom(connection, reinterpret_cast<const std::uint8_t*>(head_.data()), head_.size(), headSent_))
        return Progress::failed;
    if (headSent_ < head_.size())
        return Progress::blocked;
    if (body_) {
        if (!sendFrom(connection, body_->data(), body_->size(), bodySent_))
            return Progress::failed;
        if (bodySent_ < body_->size())
            return Progress::blocked;
    }
    while (file_ >= 0 && fileSent_ < fileSize_) {
        std::uint8_t piece[filePieceSize];
        // What the client did not take is read again next time: the page cache has it.
        ssize_t got = ::pread(file_, piece, std::min(filePieceSize, fileSize_ - fileSent_),
                              static_cast<off_t>(fileSent_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Progress::failed; // the client would see fewer bytes than announced
        dvrHTTPTrace::line("bytes: " + std::to_string(got));
        std::size_t sent = 0;
        if (!sendFrom(connection, piece, static_cast<std::size_t>(got), sent))
            return Progress::failed;
        fileSent_ += sent;
        if (sent < static_cast<std::size_t>(got))
            return Progress::blocked;
    }
    return Progress::done;
}
